// colonysim.ensemble: the runs of many seeds on threads of its own, as --runs makes them: every
// run its own Simulation on one thread, nothing shared but the next seed to take; the GIL
// released while they run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "colony/fields.h"
#include "colony/program.h"
#include "python/colony_binding.h"
#include "python/convert.h"
#include "python/frames.h"
#include "python/module.h"
#include "run/ensemble.h"
#include "run/program.h"
#include "run/provenance.h"

namespace colonysim {

namespace {

struct RunResult {
  colony::SummaryRecord summary;
  run::RunEnd end;
  std::vector<colony::TickRow> rows;  // with stats=True
  std::exception_ptr failure;
};

struct Work {
  colony::Setup setup;  // but the seed
  std::vector<std::uint64_t> seeds;
  long long ticks = 0;
  bool keep_rows = false;
};

// Runs seeds from `next` until none is left or `stop` is set; a failure sets `stop`, as every
// run fails alike (the start-up is the same whatever the seed).
void RunSeeds(const Work& work, std::vector<RunResult>& results, std::atomic<std::size_t>& next,
              std::atomic<bool>& stop) {
  for (;;) {
    const std::size_t i = next.fetch_add(1);
    if (i >= work.seeds.size() || stop.load(std::memory_order_relaxed)) return;
    RunResult& result = results[i];
    try {
      const auto start = std::chrono::steady_clock::now();
      colony::Setup setup = work.setup;
      setup.seed = work.seeds[i];
      colony::Simulation sim(setup);
      if (work.keep_rows)
        result.rows.reserve(static_cast<std::size_t>(std::min<long long>(work.ticks, 1 << 20)));
      for (long long t = 0; t < work.ticks; ++t) {
        if (stop.load(std::memory_order_relaxed)) return;
        sim.Step(1);
        if (work.keep_rows) result.rows.push_back(sim.row());
      }
      // How each run ended and its wall time, as the programs' rows end: an ensemble's runs
      // all run their course.
      const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
      result.summary = sim.Summary();
      result.end.reason = run::EndReason::kTicks;
      result.end.step = work.ticks;
      result.end.wall_s = wall.count();
    } catch (const platform::Halt& halt) {
      // Said as the ensemble of a program says it, naming the seed.
      result.failure = std::make_exception_ptr(platform::Halt(
          halt.Code(), "seed " + std::to_string(work.seeds[i]) + ": " + halt.Report()));
      stop = true;
    } catch (...) {
      result.failure = std::current_exception();
      stop = true;
    }
  }
}

// Runs the work on `jobs` threads without the GIL, looking for Python's signals a few times a
// second; a Ctrl-C stops every run after its tick and raises KeyboardInterrupt.
void RunOnThreads(const Work& work, unsigned jobs, std::vector<RunResult>& results) {
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> stop = false;
  std::mutex mutex;
  std::condition_variable done;
  unsigned running = 0;
  bool interrupted = false;
  {
    py::gil_scoped_release release;
    std::vector<std::thread> threads;
    const auto count = static_cast<unsigned>(std::min<std::size_t>(jobs, work.seeds.size()));
    for (unsigned t = 0; t < count; ++t) {
      {
        std::lock_guard lock(mutex);
        ++running;
      }
      threads.emplace_back([&] {
        RunSeeds(work, results, next, stop);
        std::lock_guard lock(mutex);
        --running;
        done.notify_all();
      });
    }
    std::unique_lock lock(mutex);
    while (running > 0) {
      if (done.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) break;
      lock.unlock();
      if (!interrupted && SignalPending()) {
        interrupted = true;
        stop = true;
      }
      lock.lock();
    }
    lock.unlock();
    for (std::thread& t : threads) t.join();
  }
  if (interrupted) throw py::error_already_set();
}

py::object Ensemble(py::handle seeds, py::handle ticks, py::handle program, py::handle params,
                    py::handle heap_kib, py::handle jobs, py::handle stats) {
  const colony::Program& p = ProgramOf(program);
  Work work;
  work.setup = SetupOf(p, py::int_(0), params, heap_kib);
  run::Options options;
  TakeFlag(run::Flag::kTicks, ticks, "ticks", options);
  work.ticks = *options.ticks;
  unsigned threads = run::DefaultJobs();
  if (!jobs.is_none()) {
    TakeFlag(run::Flag::kJobs, jobs, "jobs", options);
    threads = *options.jobs;
  }
  if (py::isinstance<py::str>(seeds) || py::isinstance<py::bytes>(seeds) ||
      !py::isinstance<py::iterable>(seeds))
    Raise(PyExc_TypeError, "seeds: an iterable of integers is needed, not " +
                               std::string(py::str(py::type::handle_of(seeds).attr("__name__"))));
  for (py::handle seed : seeds) {
    TakeFlag(run::Flag::kSeed, seed, "seeds", options);
    work.seeds.push_back(*options.seed);
  }
  const int keep = PyObject_IsTrue(stats.ptr());
  if (keep < 0) throw py::error_already_set();
  work.keep_rows = keep == 1;

  std::vector<RunResult> results(work.seeds.size());
  RunOnThreads(work, threads, results);
  for (const RunResult& r : results)
    if (r.failure) std::rethrow_exception(r.failure);

  Frame frame;
  frame.Add<RunResult, colony::SummaryRecord>(
      colony::kSummaryFields, results,
      [](const RunResult& r) -> const colony::SummaryRecord& { return r.summary; });
  frame.Add<RunResult, run::RunEnd>(run::kRunFields, results,
                                    [](const RunResult& r) -> const run::RunEnd& { return r.end; });
  py::object summary = frame.Make();
  if (!work.keep_rows) return summary;
  std::vector<colony::TickRow> all;
  std::vector<std::uint64_t> row_seeds;
  for (std::size_t i = 0; i < results.size(); ++i) {
    all.insert(all.end(), results[i].rows.begin(), results[i].rows.end());
    row_seeds.insert(row_seeds.end(), results[i].rows.size(), work.seeds[i]);
  }
  return py::make_tuple(summary, StatsFrame(all, &row_seeds));
}

}  // namespace

void BindEnsemble(py::module_& m) {
  m.def(
      "ensemble", &Ensemble, py::arg("seeds"), py::arg("ticks"), py::arg("program") = "colony",
      py::arg("params") = py::none(), py::arg("heap_kib") = py::none(),
      py::arg("jobs") = py::none(), py::arg("stats") = false,
      R"(ensemble(seeds, ticks, program="colony", params=None, heap_kib=None, jobs=None, stats=False)

Runs one headless run of each seed for ticks ticks (at least 1), as --runs does: each run on
one of jobs threads (1 to 1024; None: one per core), with the GIL released, each run the run of
its seed alone. Returns a DataFrame of their summary rows (the --summary columns), one per seed
in the order of seeds: range(S, S + R) gives the rows of --runs R --seed S. The died-out
columns are nullable Int64 (missing where the kind has not died out), end ("ticks": every run
runs its course) text, wall_s (each run's seconds) float64, the others int64.
With stats=True, returns (summary, stats): stats one DataFrame of every run's statistics rows
(the --stats columns, int64) after a seed column, run after run.

program, params and heap_kib as for Simulation. Ctrl-C stops every run (KeyboardInterrupt);
a heap too small for the start-up raises HeapOverflow naming the seed.)");
}

}  // namespace colonysim
