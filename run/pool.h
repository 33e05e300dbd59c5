// The pool of threads an ensemble's runs share: each thread takes the next run until none is
// left or the ensemble stops, and the runs' results are put out in the runs' order, each as
// soon as it and every one before it are done. Only the order of the output is shared, under a
// lock; a run's own work shares nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace run {

// Runs `work` on `threads` threads, or on as many as the system gives (said through `say`,
// "N of M threads could be started (...): K at once"; with none, on this thread), and waits for
// them. Meanwhile this thread calls `watch` (if any) every 100 ms.
void OnThreads(std::size_t threads, const std::function<void()>& work,
               const std::function<void()>& watch, const std::function<void(std::string)>& say);

// Runs run(i) for i = 0, 1, ... runs - 1 on the threads of OnThreads, each thread taking the
// next i while go_on(); hands every result to put_out(i, result) under one lock, in the order
// of i, as soon as it and every lower one are done. The results of runs that waited for a lower
// one that never started (the ensemble stopped) are put out at the end, in order. Returns how
// many results were put out.
template <class Result>
std::size_t RunInOrder(std::size_t runs, std::size_t threads,
                       const std::function<Result(std::size_t)>& run,
                       const std::function<void(std::size_t, Result&)>& put_out,
                       const std::function<bool()>& go_on, const std::function<void()>& watch,
                       const std::function<void(std::string)>& say) {
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  // As many as runs are under way at most.
  std::map<std::size_t, Result> waiting;
  std::size_t in_order = 0, put = 0;
  const auto work = [&] {
    for (std::size_t i; go_on() && (i = next.fetch_add(1)) < runs;) {
      Result result = run(i);
      const std::lock_guard<std::mutex> held(lock);
      waiting.emplace(i, std::move(result));
      for (auto w = waiting.begin(); w != waiting.end() && w->first == in_order;
           w = waiting.erase(w), ++in_order, ++put)
        put_out(w->first, w->second);
    }
  };
  OnThreads(threads, work, watch, say);
  for (auto& [i, result] : waiting) {
    put_out(i, result);
    ++put;
  }
  return put;
}

}  // namespace run
