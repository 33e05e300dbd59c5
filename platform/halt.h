// Ending a run at once with an exit code, from anywhere inside it.
// Thrown by the layer and the simulations; each program's main catches it, writes the report
// (if any) to stderr and returns the code. Nothing else is unwound by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// Exit code of a run that finds the heap exhausted.
constexpr int kHeapOverflowExit = 203;
// Exit code of a run the machine has not the memory for (its heap, screens or lists could not
// be made): the usual EX_OSERR, as for anything else the system refuses a program.
constexpr int kOutOfMemoryExit = 71;

class Halt;
// The Halt of a run that the machine could not give its heap of `heap_bytes` and the rest it
// needs, `bytes` in all: one line naming both, exit kOutOfMemoryExit.
Halt OutOfMemory(std::size_t heap_bytes, std::uint64_t bytes);

class Halt : public std::runtime_error {
 public:
  // `report` is written to stderr as it stands; empty means nothing is written.
  Halt(int code, std::string report) : std::runtime_error(std::move(report)), code_(code) {}
  int Code() const { return code_; }
  std::string Report() const { return what(); }

 private:
  int code_;
};

inline Halt OutOfMemory(std::size_t heap_bytes, std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  return Halt(kOutOfMemoryExit, "not enough memory for the run: a heap of " +
                                    std::to_string(heap_bytes / 1024) + " KiB takes about " +
                                    std::to_string((bytes + kMiB - 1) / kMiB) +
                                    " MiB with the rest of the run");
}

}  // namespace platform
