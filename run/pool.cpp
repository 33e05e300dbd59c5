#include "run/pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <vector>

namespace run {

void OnThreads(std::size_t threads, const std::function<void()>& work,
               const std::function<void()>& watch, const std::function<void(std::string)>& say) {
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
    // on with those it has, or on this one.
    say(std::to_string(pool.size()) + " of " + std::to_string(threads) +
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

}  // namespace run
