// The pool of threads an ensemble's runs share: each thread takes the next run until none is
// left or the ensemble stops, and the runs' results are put out in the runs' order, each as
// soon as it and every one before it are done. Only the order of the output and the turns on
// the cores are shared, under locks; a run's own work shares nothing.
//
// More runs may be in flight than go at once: each run in flight has a thread of its own, and
// the runs take turns on the cores (Turns). Until the last run is taken, the runs go in the
// order they were taken, each to its end, as one thread a core would run them. From then on,
// the ensemble's tail, a run that has had its slice of time gives its core to a run that has
// not started yet, or to one whose estimated time left is longer: the run with the most work
// left goes first, so that the longest runs do not end alone on one core while the others stand
// idle. A run is still one thread from its start to its end, so what it does and writes is the
// same whichever core it is on and whenever it waits.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace run {

// Runs `work` on `threads` threads, or on as many as the system gives (with none, on this
// thread), and waits for them; fewer than `at_once` of them is said through `say`, "N of M
// threads could be started (...): K at once". Meanwhile this thread calls `watch` (if any)
// every 100 ms.
void OnThreads(std::size_t threads, const std::function<void()>& work,
               const std::function<void()>& watch, const std::function<void(std::string)>& say,
               std::size_t at_once = SIZE_MAX);

class Turns;

// One run's place in the turns on the cores, made for it by the pool.
class Turn {
 public:
  using Clock = std::chrono::steady_clock;
  // After step `step` of a run of `steps` (0: not known): once the run has had its slice of
  // time and a run that needs the core more waits, the core goes to that one, and this run
  // waits for its next turn. Returns how long it waited: zero most of the time, for a few
  // loads and stores.
  Clock::duration AfterStep(long long step, long long steps);
  std::size_t index() const { return index_; }

 private:
  friend class Turns;
  Turn(Turns& turns, std::size_t index) : turns_(turns), index_(index) {}
  // The time the run still needs, from its pace so far; none known: zero.
  double SecondsLeft() const;

  Turns& turns_;
  const std::size_t index_;
  bool granted_ = false;
  bool started_ = false;
  std::condition_variable woken_;
  Clock::time_point since_{};  // when it last got its core
  Clock::duration served_{};   // how long it has had a core, before `since_`
  long long first_step_ = -1, step_ = 0, steps_ = 0;
};

// The cores an ensemble's runs in flight take turns on: `cores` runs go at once, the others
// wait. A run gives up its core only at its end, or in AfterStep once the turns are shared
// (Share), after `slice` of time.
class Turns {
 public:
  Turns(std::size_t cores, Turn::Clock::duration slice) : free_(cores), slice_(slice) {}
  // The turn of the run of `index`, which waits for a core (Take).
  Turn Join(std::size_t index) { return Turn(*this, index); }
  // Waits until `turn` has a core: a free one, or the one a run gives up for it.
  void Take(Turn& turn);
  // The run of `turn` has ended: its core goes to the run that needs it most, or is free.
  void Give(Turn& turn);
  // From now on runs give up their cores after their slice (see the top of the file).
  void Share() { sharing_.store(true, std::memory_order_relaxed); }

 private:
  friend class Turn;
  Turn::Clock::duration Between(Turn& turn, Turn::Clock::time_point now);
  // The waiting run that goes next: the first taken of those not started; else, once shared,
  // the one with the most time left. Held under `lock_`, with someone waiting.
  std::vector<Turn*>::iterator Next();
  // Gives a core to the waiting run at `next`.
  void Grant(std::vector<Turn*>::iterator next);
  // Waits, under `held`, until `turn` is granted a core.
  void Wait(Turn& turn, std::unique_lock<std::mutex>& held);

  std::mutex lock_;
  std::size_t free_;
  std::vector<Turn*> waiting_;
  std::atomic<std::size_t> waiters_{0};
  std::atomic<bool> sharing_{false};
  const Turn::Clock::duration slice_;
};

// How the runs of a pool go: `cores` at once, `in_flight` (at least `cores`) begun at most, and
// the slice of time a run has before it gives its core to another in the tail.
struct Slicing {
  std::size_t cores = 1;
  std::size_t in_flight = 1;
  std::chrono::microseconds slice = std::chrono::milliseconds(20);
};

// Runs run(i, turn) for i = 0, 1, ... runs - 1 on `slicing.in_flight` threads of OnThreads,
// `slicing.cores` of them at once, each thread taking the next i while go_on(); run(i) calls
// turn.AfterStep between its steps. Hands every result to put_out(i, result) under one lock, in
// the order of i, as soon as it and every lower one are done. A run taken but not yet begun
// when go_on() turns false never begins. The results of runs that waited for a lower one that
// never began (the ensemble stopped) are put out at the end, in order. Returns how many results
// were put out.
template <class Result>
std::size_t RunInOrder(std::size_t runs, const Slicing& slicing,
                       const std::function<Result(std::size_t, Turn&)>& run,
                       const std::function<void(std::size_t, Result&)>& put_out,
                       const std::function<bool()>& go_on, const std::function<void()>& watch,
                       const std::function<void(std::string)>& say) {
  std::atomic<std::size_t> next{0};
  Turns turns(slicing.cores, slicing.slice);
  std::mutex lock;
  // As many as runs are in flight at most.
  std::map<std::size_t, Result> waiting;
  std::size_t in_order = 0, put = 0;
  const auto work = [&] {
    for (std::size_t i; go_on() && (i = next.fetch_add(1)) < runs;) {
      // Every run is taken: what is left is the tail.
      if (i + 1 == runs) turns.Share();
      Turn turn = turns.Join(i);
      turns.Take(turn);
      if (!go_on()) {
        turns.Give(turn);
        break;
      }
      Result result = run(i, turn);
      turns.Give(turn);
      const std::lock_guard<std::mutex> held(lock);
      waiting.emplace(i, std::move(result));
      for (auto w = waiting.begin(); w != waiting.end() && w->first == in_order;
           w = waiting.erase(w), ++in_order, ++put)
        put_out(w->first, w->second);
    }
  };
  OnThreads(std::max(slicing.in_flight, slicing.cores), work, watch, say, slicing.cores);
  for (auto& [i, result] : waiting) {
    put_out(i, result);
    ++put;
  }
  return put;
}

// The same with one run in flight a thread, `threads` of them, and runs that never give up
// their core.
template <class Result>
std::size_t RunInOrder(std::size_t runs, std::size_t threads,
                       const std::function<Result(std::size_t)>& run,
                       const std::function<void(std::size_t, Result&)>& put_out,
                       const std::function<bool()>& go_on, const std::function<void()>& watch,
                       const std::function<void(std::string)>& say) {
  return RunInOrder<Result>(
      runs, Slicing{threads, threads}, [&](std::size_t i, Turn&) { return run(i); }, put_out, go_on,
      watch, say);
}

}  // namespace run
