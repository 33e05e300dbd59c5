// Ensembles: many headless runs of one program in one process, on a pool of threads, and the
// single run that RunProgram makes in the same way. Owns each run's options (its seed and
// output names), the pool, and putting the runs' summary rows and failures out in seed order.
// Every run owns its context, back end, screen, random generator, heap and world, so runs share
// nothing that changes; only the order of the output is shared, under a lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "run/cli.h"
#include "run/program.h"
#include "run/run_context.h"

namespace run {

// How one run ended.
struct RunEnding {
  int code = 0;  // the body's, or the Halt's
  bool halted = false;
  std::string halt_report;                   // the Halt's one line, or empty
  std::vector<RunContext::LostOutput> lost;  // what could not be written, in order
  std::string summary;                       // the run's stderr line, when it ended normally
  // Its CSV row, when it ended normally: the program's columns, then the end and wall time.
  std::string summary_row;
  Notes provenance;  // where the run came from, as its outputs say
  Notes end;         // how it ended
  // No snapshot or statistics file was lost.
  bool Written() const;
  // The exit code the run's ending stands for: a normal end that lost a snapshot or statistics
  // file is 74.
  int ExitCode() const { return halted || Written() ? code : kCannotWriteExit; }
  // Whether the run has a summary row to show: it ended normally with 0 and kept its files.
  bool HasRow() const { return !halted && ExitCode() == 0 && !summary_row.empty(); }
};

// Runs `body` once with its own context on `backend` (a run of an ensemble shows no progress
// line), however it ends: a Halt is caught, the back end closed and the outputs finished.
// `command` is the command line the run was started with, for its outputs' provenance.
RunEnding RunOnce(const Options& options, platform::Backend& backend, const ProgramInfo& info,
                  const std::function<int(RunContext&)>& body, bool progress = true,
                  const std::string& command = "");

// `path` with "-<seed>" before its extension: "e.csv" -> "e-17.csv", "dir/run" -> "dir/run-17".
std::string SeededName(const std::string& path, std::uint64_t seed);

// The options of the run of `seed` in the ensemble of `options`: that seed, the output names
// seeded, --summary on, no --runs or --jobs.
Options RunOptions(const Options& options, std::uint64_t seed);

// The threads of an ensemble without --jobs: one per core.
unsigned DefaultJobs();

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

// The ensemble of `options` (--runs R, --jobs J, headless, --ticks): runs of seeds S..S+R-1 (S
// from --seed, else the clock) on min(J, R) threads, each pulling the next seed; fewer, with
// one line saying so before any run, when that many runs at once would not fit the memory
// available (ProgramInfo::memory_per_run, AvailableMemory). The header of
// the summary columns goes to stdout first, then each run's row in seed order, as soon as it
// and every lower seed are done; a run that does not end with 0 has no row and gets one line per
// failure on stderr, "<program>: seed <N>: <report>". No run's stderr summary is written.
// Outputs that cannot be made for the first seed stop the ensemble before any run, with one
// line and exit 64, as a run alone stops. When stdout is a regular file, the ensemble's
// provenance comes before the header as "# key value" lines and how it ended after the rows.
// The rows go to `out`; once it fails, the runs under way end at their step (as on an
// interrupt) and no more start.
// Returns 0, or the exit code of the failing run of the lowest seed.
int RunEnsemble(const Options& options, const ProgramInfo& info,
                const std::function<int(RunContext&)>& body, StandardOutput& out,
                const std::string& command = "");

// Whether `stream` writes to a regular file (not a terminal or a pipe): where the summary's
// notes go, as a table kept in a file should say where it came from, while a pipe into another
// tool gets the table alone.
bool WritesToFile(std::FILE* stream);

}  // namespace run
