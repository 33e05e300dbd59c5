#include "run/pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

namespace run {

void OnThreads(std::size_t threads, const std::function<void()>& work,
               const std::function<void()>& watch, const std::function<void(std::string)>& say,
               std::size_t at_once) {
  std::mutex lock;
  std::condition_variable finished;
  std::size_t running = 0;
  const auto counted = [&] {
    work();
    const std::lock_guard<std::mutex> held(lock);
    --running;
    finished.notify_all();
  };
  std::vector<std::thread> pool;
  try {
    for (std::size_t t = 0; t < threads; ++t) {
      {
        const std::lock_guard<std::mutex> held(lock);
        ++running;
      }
      try {
        pool.emplace_back(counted);
      } catch (...) {
        const std::lock_guard<std::mutex> held(lock);
        --running;
        throw;
      }
    }
  } catch (const std::system_error& refused) {
    // The system gives no more threads (a limit on processes, or on memory): the ensemble goes
    // on with those it has, or on this one. Threads beyond those at once only spread the tail,
    // so only fewer than those at once is said.
    const std::size_t wanted = std::min(threads, at_once);
    if (pool.size() < wanted)
      say(std::to_string(pool.size()) + " of " + std::to_string(wanted) +
          " threads could be started (" + refused.code().message() +
          "): " + std::to_string(std::max<std::size_t>(pool.size(), 1)) + " at once");
    if (pool.empty()) work();
  }
  if (watch) {
    std::unique_lock<std::mutex> held(lock);
    while (!finished.wait_for(held, std::chrono::milliseconds(100), [&] { return running == 0; })) {
      held.unlock();
      watch();
      held.lock();
    }
  }
  for (std::thread& t : pool) t.join();
}

Turn::Clock::duration Turn::AfterStep(long long step, long long steps) {
  // Only the run's own thread writes these; another reads them once the run waits, under the
  // lock the run took to wait.
  if (first_step_ < 0) first_step_ = step - 1;
  step_ = step;
  steps_ = steps;
  if (!turns_.sharing_.load(std::memory_order_relaxed) ||
      turns_.waiters_.load(std::memory_order_relaxed) == 0)
    return {};
  const Clock::time_point now = Clock::now();
  if (now - since_ < turns_.slice_) return {};
  return turns_.Between(*this, now);
}

double Turn::SecondsLeft() const {
  if (steps_ <= 0 || step_ <= first_step_ || step_ >= steps_) return 0;
  const std::chrono::duration<double> served = served_;
  return served.count() * static_cast<double>(steps_ - step_) /
         static_cast<double>(step_ - first_step_);
}

void Turns::Take(Turn& turn) {
  std::unique_lock<std::mutex> held(lock_);
  // A core is free only while nobody waits for one.
  if (free_ > 0) {
    --free_;
  } else {
    waiting_.push_back(&turn);
    waiters_.fetch_add(1, std::memory_order_relaxed);
    Wait(turn, held);
  }
  turn.started_ = true;
  turn.since_ = Turn::Clock::now();
}

void Turns::Give(Turn& turn) {
  const std::lock_guard<std::mutex> held(lock_);
  turn.served_ += Turn::Clock::now() - turn.since_;
  if (waiting_.empty())
    ++free_;
  else
    Grant(Next());
}

Turn::Clock::duration Turns::Between(Turn& turn, Turn::Clock::time_point now) {
  std::unique_lock<std::mutex> held(lock_);
  turn.served_ += now - turn.since_;
  turn.since_ = now;
  if (waiting_.empty()) return {};
  const auto next = Next();
  // A run not started has no pace yet: it goes first, to show it. Else the core changes hands
  // only for more than a slice's difference, so that two runs about as long do not hand it to
  // each other at every slice.
  const std::chrono::duration<double> slice = slice_;
  if ((*next)->started_ && (*next)->SecondsLeft() <= turn.SecondsLeft() + slice.count()) return {};
  Grant(next);
  waiting_.push_back(&turn);
  waiters_.fetch_add(1, std::memory_order_relaxed);
  Wait(turn, held);
  turn.since_ = Turn::Clock::now();
  return turn.since_ - now;
}

std::vector<Turn*>::iterator Turns::Next() {
  auto best = waiting_.begin();
  for (auto w = std::next(best); w != waiting_.end(); ++w) {
    const Turn& t = **w;
    const Turn& b = **best;
    if (!t.started_ || !b.started_) {
      if (!t.started_ && (b.started_ || t.index_ < b.index_)) best = w;
    } else if (t.SecondsLeft() > b.SecondsLeft()) {
      best = w;
    }
  }
  return best;
}

void Turns::Grant(std::vector<Turn*>::iterator next) {
  Turn& turn = **next;
  waiting_.erase(next);
  waiters_.fetch_sub(1, std::memory_order_relaxed);
  turn.granted_ = true;
  turn.woken_.notify_one();
}

void Turns::Wait(Turn& turn, std::unique_lock<std::mutex>& held) {
  turn.woken_.wait(held, [&] { return turn.granted_; });
  turn.granted_ = false;
}

}  // namespace run
