#include "platform/interrupt.h"

#include <signal.h>

#include <atomic>
#include <initializer_list>

namespace platform {

namespace {

// Written by the handler, read by every run's key test; lock-free so a handler may store it.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Request(int signal) {
  requested.store(signal, std::memory_order_relaxed);
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = Request;
  sigemptyset(&action.sa_mask);
  // The handler gives way to the default action, so that a second signal ends the process at
  // once; reads and waits are restarted, the runs look at the request themselves.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int signal : {SIGINT, SIGTERM}) {
    // A signal the process was started to ignore (a background job's SIGINT) stays ignored.
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int InterruptSignal() {
  return requested.load(std::memory_order_relaxed);
}

}  // namespace platform
