// How many runs of an ensemble fit the machine at once: the memory the process may still take
// (resident, and address space where a limit bounds it) against what one run takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace run {

// What one run of a program takes of the machine at its peak: resident memory, and address
// space (what `ulimit -v` bounds: room reserved and never touched counts there too).
struct RunMemory {
  std::uint64_t resident = 0;
  std::uint64_t address_space = 0;
};

// The memory the process may still take, where something bounds it: resident memory (the
// system's available memory, and the room left under the limit of its control group, as a
// batch job has), address space (the room left under `ulimit -v` and the data limit).
struct MemoryRoom {
  std::optional<std::uint64_t> resident;
  std::optional<std::uint64_t> address_space;
};
MemoryRoom AvailableMemory();
// How many runs that each take `need` fit in `room` at once: from 1 to `jobs`.
std::size_t RunsThatFit(std::size_t jobs, const RunMemory& need, const MemoryRoom& room);

// The threads an ensemble of runs that each take `need` (none: zero) runs on: `threads`, or as
// many as fit the memory available (each thread's stack and arena counted too); when fewer, the
// line that says so ("N runs at once would take about ... : M at once") in `said`.
std::size_t ThreadsThatFit(std::size_t threads, RunMemory need, std::string& said);

// The runs of `need` each (none: zero) an ensemble may have begun at once, `most` at most, as
// many as fit in half of `room` beside each one's thread; never fewer than `cores`, the runs
// that go at once (ThreadsThatFit), and `cores` without a need to count.
std::size_t InFlightThatFit(std::size_t cores, std::size_t most, RunMemory need,
                            const MemoryRoom& room);

}  // namespace run
