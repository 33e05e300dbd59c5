#include "run/interrupt.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace run {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written by the handler, read by every run's key test; lock-free so a handler may store it.
std::atomic<int> requested{0};
std::atomic<int> stop_asked{0};
// Set by a second signal before it sweeps the table: from then on nothing new is entered.
std::atomic<bool> ending{false};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

// The temporary files and child processes of the runs. A place is free; being filled (its
// owner is writing its path or about to check `ending`); being created (the file or process is
// being made by thread `thread`); held; or taken by the handler. The handler reads only a place
// that is being created or held, whose path no thread changes then.
enum : int { kFree, kFilling, kCreating, kHeld, kTaken };
enum : int { kFile, kChild };
struct Place {
  std::atomic<int> state{kFree};
  std::atomic<pid_t> thread{0};
  std::atomic<pid_t> child{0};
  int kind = kFile;
  char path[PATH_MAX];
};
constexpr int kChunkPlaces = 64;
struct Chunk {
  Place places[kChunkPlaces];
  std::atomic<Chunk*> next{nullptr};
};
// The first places; more chunks are added by the threads that need them, never by the handler.
Chunk first_chunk;

// How long the handler waits, all in all, for files and processes other threads are making.
constexpr long kMostWaitMs = 2000;

// The place with `handle`, or nullptr.
Place* PlaceOf(int handle) {
  if (handle < 0) return nullptr;
  Chunk* chunk = &first_chunk;
  for (int c = handle / kChunkPlaces; c > 0 && chunk != nullptr; --c)
    chunk = chunk->next.load(std::memory_order_acquire);
  return chunk == nullptr ? nullptr : &chunk->places[handle % kChunkPlaces];
}

// Claims a free place for the calling thread, adding a chunk when every place is in use, and
// marks it as being created. -1 when the process is ending.
int Claim(int kind, const std::string* path) {
  Chunk* chunk = &first_chunk;
  for (int base = 0;; base += kChunkPlaces) {
    for (int i = 0; i < kChunkPlaces; ++i) {
      Place& p = chunk->places[i];
      int free = kFree;
      // Acquire: the last owner of this place, who released it, is done with it.
      if (!p.state.compare_exchange_strong(free, kFilling, std::memory_order_acquire)) continue;
      p.thread.store(gettid(), std::memory_order_relaxed);
      p.kind = kind;
      p.child.store(0, std::memory_order_relaxed);
      if (path != nullptr) std::memcpy(p.path, path->c_str(), path->size() + 1);
      // Sequentially consistent with the handler's store of `ending` and its loads of the
      // states: either it sees this place being created, or this thread sees the end coming.
      p.state.store(kCreating);
      if (ending.load()) {
        p.state.store(kFree, std::memory_order_release);
        return -1;
      }
      return base + i;
    }
    Chunk* next = chunk->next.load(std::memory_order_acquire);
    if (next == nullptr) {
      Chunk* fresh = new Chunk;
      if (chunk->next.compare_exchange_strong(next, fresh, std::memory_order_acq_rel))
        next = fresh;
      else
        delete fresh;  // another thread added one first: `next` is that one
    }
    chunk = next;
  }
}

void Settle(int handle, bool made) {
  if (Place* p = PlaceOf(handle)) {
    int creating = kCreating;
    p->state.compare_exchange_strong(creating, made ? kHeld : kFree, std::memory_order_release);
  }
}

void Release(int handle) {
  if (Place* p = PlaceOf(handle)) {
    for (int from : {kHeld, kCreating})
      if (p->state.compare_exchange_strong(from, kFree, std::memory_order_release)) return;
  }
}

void Sleep1Ms() {
  const timespec ms{0, 1000000};
  nanosleep(&ms, nullptr);
}

// Removes the file or ends the process of one place. A place another thread is creating is
// waited for (within the handler's budget), as its file may appear any moment; one this thread
// was creating when the signal came will never be finished, but its file may exist already.
void Sweep(Place& p, pid_t self, long& waited_ms) {
  for (;;) {
    // Sequentially consistent, as the owner's store of kCreating is (see Claim).
    int s = p.state.load();
    if (s == kCreating) {
      if (p.thread.load(std::memory_order_relaxed) == self || waited_ms >= kMostWaitMs) {
        if (p.kind == kFile) unlink(p.path);
        return;
      }
      Sleep1Ms();
      ++waited_ms;
      continue;
    }
    // Being filled: its owner will see `ending` and create nothing.
    if (s != kHeld) return;
    if (!p.state.compare_exchange_strong(s, kTaken, std::memory_order_acquire)) continue;
    if (p.kind == kFile) {
      unlink(p.path);
    } else {
      const pid_t child = p.child.load(std::memory_order_relaxed);
      if (child > 0) kill(child, SIGKILL);
    }
    return;
  }
}

// Only what a signal handler may call: atomics, gettid, unlink, kill, nanosleep, sigaction,
// raise.
void Request(int signal) {
  int none = 0;
  if (requested.compare_exchange_strong(none, signal, std::memory_order_relaxed)) return;
  // A second signal, of any kind: the outputs under way are given up.
  ending.store(true);
  const pid_t self = gettid();
  long waited_ms = 0;
  for (Chunk* c = &first_chunk; c != nullptr; c = c->next.load(std::memory_order_acquire))
    for (Place& p : c->places) Sweep(p, self, waited_ms);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);  // delivered, with the default action, when the handler returns
}

}  // namespace

int HoldTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;  // no such file can be created either
  return Claim(kFile, &path);
}

void TemporaryCreated(int handle, bool created) {
  Settle(handle, created);
}

void ReleaseTemporary(int handle) {
  Release(handle);
}

int HoldChild() {
  return Claim(kChild, nullptr);
}

void ChildStarted(int handle, pid_t pid) {
  if (Place* p = PlaceOf(handle); p != nullptr && pid > 0)
    p->child.store(pid, std::memory_order_relaxed);
  Settle(handle, pid > 0);
}

void ReleaseChild(int handle) {
  Release(handle);
}

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = Request;
  sigemptyset(&action.sa_mask);
  // Every one of them is blocked while the handler runs, so that two at once are taken in turn.
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  // Reads and waits are restarted; the runs look at the request themselves.
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  // A reader that went away (`| head`) makes the write fail with EPIPE instead of ending the
  // process with every output half-made. Children get the default back (run/recorder.cpp).
  signal(SIGPIPE, SIG_IGN);
}

int InterruptSignal() {
  return requested.load(std::memory_order_relaxed);
}

void RequestStop() {
  stop_asked.store(1, std::memory_order_relaxed);
}

int StopRequested() {
  return requested.load(std::memory_order_relaxed) | stop_asked.load(std::memory_order_relaxed);
}

}  // namespace run
