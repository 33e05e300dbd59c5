// What the module takes from Python, what it gives back, and how it fails there. Every value a
// program also takes from its command line or input (a seed, a heap size, a tick count, a
// parameter, a population) is read by that program's own rule, so that a value is refused exactly
// when the program would refuse it and with the program's own words; a value of the wrong type is a
// TypeError. The programs' endings (platform::Halt) become the module's exceptions.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "colony/parameters.h"
#include "colony/program.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "run/cli.h"

namespace colonysim {

namespace py = pybind11;

// Sets Python's error to `type` (an exception class) with `message`; with an exit code, the
// exception carries it as `exit_code`, the code the program would have ended with.
void SetError(py::handle type, const std::string& message, int exit_code = -1);
// The same, raised (py::error_already_set).
[[noreturn]] void Raise(py::handle type, const std::string& message, int exit_code = -1);
// Sets the module's exception for a program's ending: HeapOverflow for the heap report,
// CheckpointError for a checkpoint that cannot be resumed, ValueError for a number the program
// cannot read, RuntimeError otherwise.
void SetHaltError(const platform::Halt& halt);
[[noreturn]] void RaiseHalt(const platform::Halt& halt);

// `value` in decimal when it is a Python integer (anything with __index__ but a bool); else a
// TypeError naming `what`.
std::string IntegerText(py::handle value, std::string_view what);
// `value` as the programs' command line takes `flag`'s value, into `options`; a refusal is a
// ValueError with the command line's message.
void TakeFlag(run::Flag flag, py::handle value, std::string_view what, run::Options& options);

// A seed as --seed takes it; None draws one from the clock.
std::uint64_t SeedOf(py::handle seed);
// The heap of --heap-kib in bytes; None gives `default_bytes`.
std::size_t HeapBytesOf(py::handle heap_kib, std::size_t default_bytes);
// A number of steps to run now: a whole number of 0 or more.
long long StepsOf(py::handle n, std::string_view what);

// "colony" or "colonyfix".
const colony::Program& ProgramOf(py::handle name);
// The eleven parameters of a run of `program`: the shipped ones, changed by a dict of them by
// name or given whole as a sequence of eleven; each value as the parameter file's reader takes
// it (a 32-bit integer, of which the low 16 bits are kept). A program with fixed parameters
// refuses any.
colony::Parameters ParametersOf(const colony::Program& program, py::handle params);
py::dict ParametersDict(const colony::Parameters& p);

// A file name as str, bytes or os.PathLike, in the bytes the file system is given.
std::string PathOf(py::handle path);

// A point of the screen for an inspection (true); ValueError off the screen, as --inspect.
bool PointOf(py::handle x, py::handle y, int& column, int& row);

// A copy of the screen as rows of palette indices.
py::array_t<std::uint8_t> ScreenArray(const platform::Screen& screen);
// The screen as the PNG --snapshot writes; OSError when it cannot be written.
void WritePng(const platform::Screen& screen, py::handle path);

// Marks a run as stepped on another thread while it is: the run's other methods refuse it
// (RuntimeError) meanwhile, since the thread that steps it does so without the GIL.
class Busy {
 public:
  explicit Busy(bool& busy);
  ~Busy() { busy_ = false; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  // Raises RuntimeError when `busy`.
  static void Check(bool busy);

 private:
  bool& busy_;
};

// Whether Python has a signal to act on (a Ctrl-C); called without the GIL, it takes the GIL
// for the look. When true the error is set, for py::error_already_set once the GIL is back.
bool SignalPending();

// Runs `step` `n` times without the GIL, giving Python its signals a few times a second: a
// Ctrl-C (KeyboardInterrupt) ends the stepping after a whole step, with every step done so far
// kept.
template <class Step>
void StepReleased(long long n, const Step& step) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSignalEvery = std::chrono::milliseconds(100);
  bool interrupted = false;
  {
    py::gil_scoped_release release;
    auto next_look = Clock::now() + kSignalEvery;
    for (long long i = 0; i < n; ++i) {
      step();
      if (Clock::now() < next_look) continue;
      if (SignalPending()) {
        interrupted = true;
        break;
      }
      next_look = Clock::now() + kSignalEvery;
    }
  }
  if (interrupted) throw py::error_already_set();
}

// Runs `load` (a checkpoint read and restored, handed a poll to call as it goes) without the
// GIL, so that other threads go on meanwhile, giving Python its signals a few times a second: a
// Ctrl-C (KeyboardInterrupt) stops the loading, with nothing made.
template <class Load>
auto LoadReleased(const Load& load) {
  using Clock = std::chrono::steady_clock;
  static constexpr auto kSignalEvery = std::chrono::milliseconds(100);
  struct Interrupted {};
  auto next_look = Clock::now() + kSignalEvery;
  const std::function<void()> poll = [&next_look] {
    if (Clock::now() < next_look) return;
    if (SignalPending()) throw Interrupted{};
    next_look = Clock::now() + kSignalEvery;
  };
  try {
    py::gil_scoped_release release;
    return load(poll);
  } catch (const Interrupted&) {
  }
  throw py::error_already_set();
}

}  // namespace colonysim
