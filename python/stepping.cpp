#include "python/stepping.h"

#include <charconv>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "python/convert.h"

namespace colonysim {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSignalEvery = std::chrono::milliseconds(100);

// The process's SIGINTs, counted by a handler chained before Python's own, which Python runs on
// the main thread alone: a step on another thread sees a Ctrl-C by the count changing.
std::atomic<std::uint64_t> interrupts{0};
struct sigaction python_handler {};

void OnInterrupt(int signal, siginfo_t* info, void* context) {
  interrupts.fetch_add(1, std::memory_order_relaxed);
  if ((python_handler.sa_flags & SA_SIGINFO) != 0) {
    python_handler.sa_sigaction(signal, info, context);
  } else if (python_handler.sa_handler != SIG_DFL && python_handler.sa_handler != SIG_IGN) {
    python_handler.sa_handler(signal);
  }
}

bool IsOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == &OnInterrupt;
}

// With the GIL. signal.signal installs Python's handler again whenever it is called, so the
// chain is looked at before each step off the main thread. Without a Python handler (SIGINT
// ignored, or the default that ends the process) there is nothing to count.
void ChainInterruptHandler() {
  struct sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) != 0 || IsOurs(current)) return;
  if ((current.sa_flags & SA_SIGINFO) == 0 &&
      (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN))
    return;
  python_handler = current;
  struct sigaction ours = current;
  ours.sa_flags = current.sa_flags | SA_SIGINFO;
  ours.sa_sigaction = &OnInterrupt;
  sigaction(SIGINT, &ours, nullptr);
}

// The interpreter's exit: the steps without the GIL, and whether the exit has begun.
std::mutex exit_mutex;
std::condition_variable exit_changed;
long long released = 0;
std::atomic<bool> exiting{false};

[[noreturn]] void Park() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// With the GIL, before letting it go.
PyThreadState* LetGo() {
  {
    std::lock_guard lock(exit_mutex);
    if (!exiting) {
      ++released;
      return PyEval_SaveThread();
    }
  }
  PyEval_SaveThread();
  Park();
}

// Without the GIL: takes it back, unless the interpreter is ending.
void TakeBack(PyThreadState* state) {
  {
    std::lock_guard lock(exit_mutex);
    if (exiting) {
      --released;
      exit_changed.notify_all();
      Park();
    }
  }
  PyEval_RestoreThread(state);
  std::lock_guard lock(exit_mutex);
  --released;
  exit_changed.notify_all();
}

// Without the GIL, between ticks: a step still running when the interpreter ends stops here.
void ParkWhenExiting() {
  if (!exiting.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard lock(exit_mutex);
    --released;
    exit_changed.notify_all();
  }
  Park();
}

void AtExit() {
  {
    std::lock_guard lock(exit_mutex);
    exiting = true;
  }
  // A step is between two ticks within a tick's time; a bound still, should one never be.
  constexpr auto kMostWait = std::chrono::seconds(30);
  py::gil_scoped_release release;
  std::unique_lock lock(exit_mutex);
  exit_changed.wait_for(lock, kMostWait, [] { return released == 0; });
}

unsigned long main_thread_id = 0;

bool DefaultInterruptHandler() {
  py::module_ signal = py::module_::import("signal");
  return signal.attr("getsignal")(static_cast<int>(SIGINT)).is(signal.attr("default_int_handler"));
}

}  // namespace

void WatchExit(py::module_& m) {
  main_thread_id =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  py::module_::import("atexit").attr("register")(py::cpp_function(&AtExit));
  (void)m;
}

WithoutGil::WithoutGil() : state_(LetGo()) {}
WithoutGil::~WithoutGil() {
  TakeBack(state_);
}

void StepControl::CheckReadable() const {
  if (state == RunState::kStepping)
    Raise(PyExc_RuntimeError, "the run is being stepped on another thread; wait for its step");
}

void StepControl::CheckIdle() const {
  CheckReadable();
  if (state == RunState::kPaused)
    Raise(PyExc_RuntimeError, "the run is in a step's callback; change it after the step");
}

StepSession::StepSession(StepControl& control, py::handle self)
    : control_(control),
      self_(self),
      main_thread_(PyThread_get_thread_ident() == main_thread_id),
      interrupts_seen_(0),
      next_look_(Clock::now() + kSignalEvery) {
  control_.CheckIdle();
  if (!main_thread_) ChainInterruptHandler();
  interrupts_seen_ = interrupts.load(std::memory_order_relaxed);
  control_.stop = false;
  control_.state = RunState::kStepping;
}

StepSession::~StepSession() {
  control_.state = RunState::kIdle;
}

void StepSession::Release() {
  state_ = LetGo();
}

void StepSession::Acquire() {
  TakeBack(state_);
  state_ = nullptr;
}

bool StepSession::Interrupted() {
  ParkWhenExiting();
  if (control_.stop.load(std::memory_order_relaxed)) return true;
  if (main_thread_) {
    if (Clock::now() < next_look_) return false;
    Acquire();
    // The handler runs here: Python's raises KeyboardInterrupt, one of the caller's may stop
    // the run (stop()) or do nothing.
    error_set_ = PyErr_CheckSignals() != 0;
    Release();
    next_look_ = Clock::now() + kSignalEvery;
    return error_set_ || control_.stop.load(std::memory_order_relaxed);
  }
  const std::uint64_t now = interrupts.load(std::memory_order_relaxed);
  if (now == interrupts_seen_) return false;
  interrupts_seen_ = now;
  // What a Ctrl-C means is the main thread's handler's to say: Python's default interrupts
  // every step; with another the program stops steps as it wants (stop()).
  Acquire();
  if (DefaultInterruptHandler()) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    error_set_ = true;
  }
  Release();
  return error_set_;
}

bool StepSession::CallBack(py::handle callback) {
  Acquire();
  control_.state = RunState::kPaused;
  bool go_on = true;
  try {
    go_on = !callback(self_).is(py::bool_(false));
  } catch (py::error_already_set& e) {
    e.restore();
    error_set_ = true;
    go_on = false;
  }
  control_.state = RunState::kStepping;
  Release();
  return go_on && !control_.stop.load(std::memory_order_relaxed);
}

void StepSession::Finish(std::exception_ptr failure) {
  control_.state = RunState::kIdle;
  if (failure) {
    if (error_set_) PyErr_Clear();
    std::rethrow_exception(failure);
  }
  if (error_set_) throw py::error_already_set();
}

long long StepCount(py::handle n, std::string_view what) {
  const std::string text = IntegerText(n, what);
  long long steps = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), steps);
  if (ec != std::errc() || end != text.data() + text.size() || steps < 0 || steps > kMostSteps)
    Raise(PyExc_ValueError, std::string(what) +
                                ": a whole number of ticks from 0 to 2**62 is "
                                "needed (a count that can finish), not " +
                                text);
  return steps;
}

long long CallbackEvery(py::handle callback, py::handle every) {
  if (!callback.is_none() && PyCallable_Check(callback.ptr()) == 0)
    Raise(PyExc_TypeError,
          "callback: a callable or None is needed, not " +
              std::string(py::str(py::type::handle_of(callback).attr("__name__"))));
  const std::string text = IntegerText(every, "every");
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1)
    Raise(PyExc_ValueError, "every: a whole number of ticks of 1 or more is needed, not " + text);
  return value;
}

}  // namespace colonysim

namespace colonysim {

std::vector<std::uint8_t> BytesOf(py::handle data, std::string_view what) {
  if (PyObject_CheckBuffer(data.ptr()) == 0 || py::isinstance<py::str>(data))
    Raise(PyExc_TypeError, std::string(what) + ": bytes (or a bytes-like object) are needed, not " +
                               std::string(py::str(py::type::handle_of(data).attr("__name__"))));
  Py_buffer view;
  if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_CONTIG_RO) != 0) throw py::error_already_set();
  const auto* begin = static_cast<const std::uint8_t*>(view.buf);
  std::vector<std::uint8_t> bytes(begin, begin + view.len);
  PyBuffer_Release(&view);
  return bytes;
}

py::tuple ReduceEx(py::handle self, py::handle protocol) {
  const std::string text = IntegerText(protocol, "protocol");
  if (text == "0" || text == "1" || text.starts_with('-'))
    Raise(PyExc_TypeError, "cannot pickle a " +
                               std::string(py::str(py::type::handle_of(self).attr("__name__"))) +
                               " with protocol " + text + ": protocol 2 or later is needed");
  py::object cls = py::reinterpret_borrow<py::object>(py::type::handle_of(self));
  return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"), py::make_tuple(cls),
                        self.attr("__getstate__")());
}

}  // namespace colonysim
