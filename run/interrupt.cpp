#include "run/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace run {

namespace {

// Written by the handler, read by every run's key test; lock-free so a handler may store it.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The temporary files being written. A place is free, being filled, held, or taken by the
// handler; the handler reads only a held path, and takes it first, so no thread changes a path
// it reads. Room for a few outputs of each run of a large ensemble.
enum : int { kFree, kFilling, kHeld, kTaken };
constexpr int kPlaces = 256;
constexpr std::size_t kPathBytes = 1024;
struct Place {
  std::atomic<int> state{kFree};
  char path[kPathBytes];
};
Place places[kPlaces];

// Only what a signal handler may call: atomics, unlink, sigaction, raise.
void Request(int signal) {
  int none = 0;
  if (requested.compare_exchange_strong(none, signal, std::memory_order_relaxed)) return;
  // A second signal, of either kind: the outputs under way are given up.
  for (Place& p : places) {
    int held = kHeld;
    if (p.state.compare_exchange_strong(held, kTaken, std::memory_order_acquire)) unlink(p.path);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);  // delivered, with the default action, when the handler returns
}

}  // namespace

int HoldTemporary(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kPlaces; ++i) {
    int free = kFree;
    // Acquire: the last writer of this place's path, who released it, is done with it.
    if (!places[i].state.compare_exchange_strong(free, kFilling, std::memory_order_acquire))
      continue;
    std::memcpy(places[i].path, path.c_str(), path.size() + 1);
    places[i].state.store(kHeld, std::memory_order_release);
    return i;
  }
  return -1;
}

void ReleaseTemporary(int handle) {
  if (handle < 0 || handle >= kPlaces) return;
  int held = kHeld;
  places[handle].state.compare_exchange_strong(held, kFree, std::memory_order_release);
}

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = Request;
  sigemptyset(&action.sa_mask);
  // Either signal is blocked while the handler runs, so that two at once are taken in turn.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // Reads and waits are restarted; the runs look at the request themselves.
  action.sa_flags = SA_RESTART;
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

}  // namespace run
