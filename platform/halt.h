// Ending a run at once with an exit code, from anywhere inside it.
// Thrown by the layer and the simulations; each program's main catches it, writes the report
// (if any) to stderr and returns the code. Nothing else is unwound by hand.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Exit code of a run that finds the heap exhausted.
constexpr int kHeapOverflowExit = 203;

class Halt : public std::runtime_error {
 public:
  // `report` is written to stderr as it stands; empty means nothing is written.
  Halt(int code, std::string report) : std::runtime_error(std::move(report)), code_(code) {}
  int Code() const { return code_; }
  std::string Report() const { return what(); }

 private:
  int code_;
};

}  // namespace platform
