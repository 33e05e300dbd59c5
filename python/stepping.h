// Steps that run without the GIL on any thread: how they end early (stop(), Ctrl-C on whatever
// thread steps, a callback's False), what other threads may read of a run meanwhile, and how
// they make way when the interpreter exits. Signals and the interpreter's exit belong to the
// process, not to a run, so the little this keeps about them is kept once for the process.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "python/convert.h"

namespace colonysim {

namespace py = pybind11;

// Made once at import: the interpreter's exit waits until every step under way on another
// thread has parked for good instead of taking the GIL back (a thread that takes it during the
// interpreter's end is unwound, which the C++ frames of a step cannot survive).
void WatchExit(py::module_& m);

// A stretch without the GIL that makes way at the interpreter's exit: built with the GIL, it
// lets go; destroyed, it takes the GIL back, or, once the interpreter is ending, never returns.
class WithoutGil {
 public:
  WithoutGil();
  ~WithoutGil();
  WithoutGil(const WithoutGil&) = delete;
  WithoutGil& operator=(const WithoutGil&) = delete;

 private:
  PyThreadState* state_;
};

// Where a run stands, changed and read with the GIL.
enum class RunState {
  kIdle,
  kStepping,  // a thread steps it without the GIL: only what it publishes may be read
  kPaused,    // in a step's callback: it may be read, not changed
};

// What every run held by Python has for its steps.
struct StepControl {
  std::atomic<bool> stop{false};  // set by stop(): the step under way ends after its tick
  RunState state = RunState::kIdle;
  // RuntimeError unless the run may be read now (not while another thread steps it).
  void CheckReadable() const;
  // RuntimeError unless the run may be changed or stepped now (not in a step or its callback).
  void CheckIdle() const;
};

// One call of step: between ticks it looks at the stop flag, at Ctrl-C (on the main thread, as
// Python's handler acts on it; on another, when Python's default handler is in place, as a
// KeyboardInterrupt of its own) and at the interpreter's exit, and calls the callback back.
class StepSession {
 public:
  // With the GIL: refuses a run that is not idle, and marks it stepping.
  StepSession(StepControl& control, py::handle self);
  ~StepSession();
  StepSession(const StepSession&) = delete;
  StepSession& operator=(const StepSession&) = delete;

  // Runs `tick` (which returns false to end the step) up to `n` times without the GIL; with a
  // callback, it is called with the run and the GIL every `every` ticks and ends the step by
  // returning False. A Python error (KeyboardInterrupt, the callback's) or a C++ exception from
  // a tick is raised once the GIL is back, every tick done kept.
  template <class Tick>
  void Run(long long n, py::handle callback, long long every, const Tick& tick);

 private:
  bool Interrupted();  // without the GIL, between ticks
  bool CallBack(py::handle callback);
  void Release();
  void Acquire();
  void Finish(std::exception_ptr failure);

  StepControl& control_;
  py::handle self_;
  bool main_thread_;
  std::uint64_t interrupts_seen_;
  std::chrono::steady_clock::time_point next_look_;
  bool error_set_ = false;  // a Python error waits for the GIL
  PyThreadState* state_ = nullptr;
};

template <class Tick>
void StepSession::Run(long long n, py::handle callback, long long every, const Tick& tick) {
  std::exception_ptr failure;
  Release();
  try {
    long long since_call = 0;
    for (long long i = 0; i < n; ++i) {
      if (!tick()) break;
      if (Interrupted()) break;
      if (!callback.is_none() && ++since_call == every) {
        since_call = 0;
        if (!CallBack(callback)) break;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  Acquire();
  Finish(failure);
}

// The numbers of ticks a step may be asked for: a count that could never finish is a mistake.
inline constexpr long long kMostSteps = 1LL << 62;
// `n` as a number of ticks: a whole number from 0 to kMostSteps (ValueError otherwise, TypeError
// for a value that is no integer).
long long StepCount(py::handle n, std::string_view what);
// `every` of a callback: a whole number of 1 or more.
long long CallbackEvery(py::handle callback, py::handle every);

}  // namespace colonysim

namespace colonysim {

// The run a Python object of class `Run` holds: a TypeError for an object that __new__ made
// without the constructor, which holds none.
template <class Run>
Run& Held(py::handle self) {
  Run* run = nullptr;
  if (py::isinstance<Run>(self)) {
    auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
    const py::detail::value_and_holder held = instance->get_value_and_holder();
    if (held.holder_constructed()) run = static_cast<Run*>(held.value_ptr());
  }
  if (run == nullptr)
    Raise(PyExc_TypeError, std::string("a ") + Run::kName +
                               " made by __new__ without its constructor holds nothing to use");
  return *run;
}

// Run's method `f` as Python calls it, on a `self` that is checked to hold a run.
template <class Run, class R, class... A>
auto Checked(R (Run::*f)(A...)) {
  return [f](py::handle self, A... a) -> R { return (Held<Run>(self).*f)(a...); };
}
template <class Run, class R, class... A>
auto Checked(R (Run::*f)(A...) const) {
  return [f](py::handle self, A... a) -> R { return (Held<Run>(self).*f)(a...); };
}

// The bytes of a bytes-like object (bytes, bytearray, memoryview); TypeError for any other.
std::vector<std::uint8_t> BytesOf(py::handle data, std::string_view what);
// What __reduce_ex__ gives pickle and copy for protocol 2 and later: the class's __new__, then
// __setstate__ with __getstate__'s state. Protocols 0 and 1, which would build the object
// without either, are refused (TypeError).
py::tuple ReduceEx(py::handle self, py::handle protocol);

}  // namespace colonysim
