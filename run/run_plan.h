// A run plan: the runs of an ensemble as a value below the command line (the program, how many
// runs, how many at once at most, what each takes of the machine), and the one ensemble over it
// that --runs, colonysim.ensemble and colonysim.scan share: the runs at once that fit the
// memory, the pool, the results in the runs' order, and failures kept as results (a run that
// fails is said and the others go on). More runs may be begun than go at once, so that the
// ensemble's tail keeps every core busy (run/pool.h).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "run/memory_plan.h"
#include "run/pool.h"

namespace run {

struct RunPlan {
  std::string program;  // as on its command line, for what the ensemble says
  std::size_t runs = 0;
  std::size_t jobs = 1;      // runs at once at most
  RunMemory memory_per_run;  // none (zero): as many at once as `jobs`, and no more begun
  // The slice of time a run of the tail has before it gives its core to a run that needs it
  // more.
  std::chrono::microseconds slice = std::chrono::milliseconds(20);
};

// The runs an ensemble may have begun at most, for each that goes at once: enough for the
// tail's turns to find the long runs among the last ones, few enough that an interrupt early on
// ends about as many runs as go at once.
inline constexpr std::size_t kInFlightPerCore = 4;

// The threads of an ensemble without --jobs: one per core.
inline unsigned DefaultJobs() {
  return std::max(1u, std::thread::hardware_concurrency());
}

// The threads the runs of `plan` run on: min(jobs, runs), fewer when that many would not fit
// the memory available, which `say` is told.
inline std::size_t PlanThreads(const RunPlan& plan, const std::function<void(std::string)>& say) {
  std::string said;
  const std::size_t threads =
      ThreadsThatFit(std::min(plan.jobs, plan.runs), plan.memory_per_run, said);
  if (!said.empty()) say(said);
  return threads;
}

// How the runs of `plan` go when `cores` of them go at once (PlanThreads, or fewer): up to
// kInFlightPerCore times as many begun (counting no more cores than the machine has), as far as
// the memory holds them.
inline Slicing PlanSlicing(const RunPlan& plan, std::size_t cores) {
  // More at once than the machine has cores share them already: no more begun for those.
  const std::size_t most = std::min(
      plan.runs, cores + (kInFlightPerCore - 1) * std::min<std::size_t>(cores, DefaultJobs()));
  return {cores, InFlightThatFit(cores, most, plan.memory_per_run, AvailableMemory()), plan.slice};
}

// The runs of `plan`, run(i, turn) each, on the cores of PlanThreads (decided before any run
// starts), in flight as PlanSlicing says; their results in order through put_out, while go_on()
// (see RunInOrder). `watch` is called on the calling thread every 100 ms while the runs go on.
// Returns how many results were put out.
template <class Result>
std::size_t RunPlanned(const RunPlan& plan, const std::function<Result(std::size_t, Turn&)>& run,
                       const std::function<void(std::size_t, Result&)>& put_out,
                       const std::function<bool()>& go_on, const std::function<void()>& watch,
                       const std::function<void(std::string)>& say) {
  return RunInOrder<Result>(plan.runs, PlanSlicing(plan, PlanThreads(plan, say)), run, put_out,
                            go_on, watch, say);
}

}  // namespace run
