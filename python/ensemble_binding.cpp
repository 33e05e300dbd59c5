// colonysim.ensemble and colonysim.scan: many colony runs as one run plan (run/run_plan.h), the
// ensemble --runs makes: every run its own Simulation on one of the plan's threads (as many at
// once as the memory holds), the results in the runs' order, a failing run kept as a failure
// while the others go on; the GIL released while they run.
#include <atomic>
#include <chrono>
#include <optional>

#include "colony/fields.h"
#include "colony/program.h"
#include "python/colony_binding.h"
#include "python/convert.h"
#include "python/frames.h"
#include "python/module.h"
#include "run/program.h"
#include "run/provenance.h"
#include "run/run_plan.h"

namespace colonysim {

namespace {

// One run of the plan: its setup (seed and parameters its own) and the point it stands for.
struct PlannedRun {
  colony::Setup setup;
  py::ssize_t point = 0;  // its place among the points (scan), 0 for an ensemble
};

struct RunResult {
  bool finished = false;  // ran all its ticks
  colony::SummaryRecord summary;
  run::RunEnd end;
  std::vector<colony::TickRow> rows;  // with stats=True
  std::optional<platform::Halt> failure;
};

struct Plan {
  const colony::Program* program = nullptr;
  std::vector<PlannedRun> runs;
  long long ticks = 0;
  bool keep_rows = false;
  std::size_t jobs = 1;
  std::size_t heap_bytes = 0;
};

RunResult RunOne(const Plan& plan, const PlannedRun& planned, const std::atomic<bool>& stop,
                 run::Turn& turn) {
  RunResult result;
  try {
    auto start = std::chrono::steady_clock::now();
    colony::Simulation sim(planned.setup);
    if (plan.keep_rows)
      result.rows.reserve(static_cast<std::size_t>(std::min<long long>(plan.ticks, 1 << 20)));
    for (long long t = 0; t < plan.ticks; ++t) {
      if (stop.load(std::memory_order_relaxed)) return result;
      sim.Step(1);
      if (plan.keep_rows) result.rows.push_back(sim.row());
      // The time it waited for its turn on a core is no part of its wall time.
      start += turn.AfterStep(t + 1, plan.ticks);
    }
    // How each run ended and its wall time, as the programs' rows end: a plan's runs that
    // finish all run their course.
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    result.finished = true;
    result.summary = sim.Summary();
    result.end = {.reason = run::EndReason::kTicks, .step = plan.ticks, .wall_s = wall.count()};
  } catch (const platform::Halt& halt) {
    result.failure = halt;
  } catch (const std::bad_alloc&) {
    result.failure = platform::Halt(platform::kOutOfMemoryExit, "not enough memory for the run");
  }
  return result;
}

// Runs the plan without the GIL, looking for Python's signals a few times a second: a Ctrl-C
// stops every run after its tick; true then, with the KeyboardInterrupt set.
bool RunPlan(const Plan& plan, std::vector<RunResult>& results, std::vector<std::string>& said) {
  std::atomic<bool> stop = false;
  bool interrupted = false;
  results.resize(plan.runs.size());
  run::RunPlan shape{std::string(plan.program->name), plan.runs.size(), plan.jobs, {}};
  const colony::Simulation::MemoryUse use = colony::Simulation::MemoryFor(plan.heap_bytes);
  shape.memory_per_run = {use.resident, use.address_space};
  {
    py::gil_scoped_release release;
    run::RunPlanned<RunResult>(
        shape,
        [&](std::size_t i, run::Turn& turn) { return RunOne(plan, plan.runs[i], stop, turn); },
        [&](std::size_t i, RunResult& r) { results[i] = std::move(r); },
        [&] { return !stop.load(); },
        [&] {
          if (!interrupted && SignalPending()) {
            interrupted = true;
            stop = true;
          }
        },
        [&](std::string line) { said.push_back(std::move(line)); });
  }
  // With a KeyboardInterrupt pending the warnings would take its place; the interrupt is said.
  if (!interrupted)
    for (const std::string& line : said)
      if (PyErr_WarnEx(PyExc_RuntimeWarning, line.c_str(), 1) < 0) throw py::error_already_set();
  return interrupted;
}

// The frames of the runs that finished: the point (scan), the parameters, the summary columns,
// end and wall_s; with stats, every row of theirs after the point, the seed and the tick.
py::object Results(const Plan& plan, const std::vector<RunResult>& results, bool with_point,
                   const py::list& point_labels, const py::dict& attrs) {
  std::vector<std::size_t> done;
  for (std::size_t i = 0; i < results.size(); ++i)
    if (results[i].finished) done.push_back(i);
  const auto label = [&](std::size_t i) { return point_labels[plan.runs[i].point]; };

  Frame summary;
  if (with_point) {
    py::list points;
    for (std::size_t i : done) points.append(label(i));
    summary.Add("point", points);
  }
  for (const colony::ParameterField& f : colony::kParameterFields) {
    std::vector<platform::FieldValue> values;
    for (std::size_t i : done)
      values.push_back(platform::Int(plan.runs[i].setup.parameters.*f.field));
    summary.Add(std::string(f.name), ColumnOf(platform::FieldType::kInt, values));
  }
  std::vector<const RunResult*> finished;
  for (std::size_t i : done) finished.push_back(&results[i]);
  summary.Add<const RunResult*, colony::SummaryRecord>(
      colony::kSummaryFields, finished,
      [](const RunResult* const& r) -> const colony::SummaryRecord& { return r->summary; });
  summary.Add<const RunResult*, run::RunEnd>(
      run::kRunFields, finished,
      [](const RunResult* const& r) -> const run::RunEnd& { return r->end; });
  py::object frame = summary.Make();
  frame.attr("attrs") = attrs;
  if (!plan.keep_rows) return frame;

  std::vector<colony::TickRow> all;
  std::vector<std::uint64_t> seeds;
  py::list points;
  for (std::size_t i : done) {
    all.insert(all.end(), results[i].rows.begin(), results[i].rows.end());
    seeds.insert(seeds.end(), results[i].rows.size(), plan.runs[i].setup.seed);
    if (with_point)
      for (std::size_t r = 0; r < results[i].rows.size(); ++r) points.append(label(i));
  }
  py::object stats = StatsFrame(all, &seeds);
  if (with_point)
    stats.attr("insert")(0, "point", py::module_::import("pandas").attr("array")(points));
  stats.attr("attrs") = attrs.attr("copy")();
  return py::make_tuple(frame, stats);
}

bool StrictBool(py::handle value, const char* what) {
  if (PyBool_Check(value.ptr())) return value.ptr() == Py_True;
  // numpy's bool_ is a bool as well; a truthy string or number is a mistake.
  if (py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>() == "bool_")
    return PyObject_IsTrue(value.ptr()) == 1;
  Raise(PyExc_TypeError, std::string(what) + ": a bool is needed, not " +
                             std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

std::vector<std::uint64_t> SeedsOf(py::handle seeds) {
  if (py::isinstance<py::str>(seeds) || py::isinstance<py::bytes>(seeds) ||
      !py::isinstance<py::iterable>(seeds))
    Raise(PyExc_TypeError, "seeds: an iterable of integers is needed, not " +
                               std::string(py::str(py::type::handle_of(seeds).attr("__name__"))));
  run::Options options;
  std::vector<std::uint64_t> out;
  for (py::handle seed : seeds) {
    TakeFlag(run::Flag::kSeed, seed, "seeds", options);
    out.push_back(*options.seed);
  }
  return out;
}

// What both calls share: the program, ticks, heap, threads and stats.
Plan PlanOf(py::handle program, py::handle ticks, py::handle heap_kib, py::handle jobs,
            py::handle stats) {
  Plan plan;
  plan.program = &ProgramOf(program);
  run::Options options;
  TakeFlag(run::Flag::kTicks, ticks, "ticks", options);
  plan.ticks = *options.ticks;
  plan.jobs = run::DefaultJobs();
  if (!jobs.is_none()) {
    TakeFlag(run::Flag::kJobs, jobs, "jobs", options);
    plan.jobs = *options.jobs;
  }
  plan.heap_bytes = HeapBytesOf(heap_kib, platform::Heap::kDefaultCapacity);
  plan.keep_rows = StrictBool(stats, "stats");
  return plan;
}

py::dict AttrsOf(const Plan& plan) {
  py::dict attrs;
  attrs["program"] = std::string(plan.program->name);
  attrs["version"] = std::string(run::Version());
  attrs["ticks"] = plan.ticks;
  attrs["heap_kib"] = plan.heap_bytes / 1024;
  return attrs;
}

// Runs the plan and gives its frames; a Ctrl-C raises KeyboardInterrupt, a failing run its
// error (the lowest run's, naming its seed), each with the frames of the runs that finished as
// the exception's `result`.
py::object Run(const Plan& plan, bool with_point, const py::list& point_labels,
               const py::dict& attrs) {
  std::vector<RunResult> results;
  std::vector<std::string> said;
  const bool interrupted = RunPlan(plan, results, said);
  const auto raise_with_result = [&] {
    py::error_already_set error;  // fetched: the frames are made without an error pending
    py::object result = Results(plan, results, with_point, point_labels, attrs);
    error.value().attr("result") = result;
    error.restore();
    throw py::error_already_set();
  };
  if (interrupted) raise_with_result();
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!results[i].failure) continue;
    const PlannedRun& r = plan.runs[i];
    const std::string where = with_point ? "point " + std::string(py::str(point_labels[r.point])) +
                                               ", seed " + std::to_string(r.setup.seed)
                                         : "seed " + std::to_string(r.setup.seed);
    // Said as the ensemble of a program says it, naming the run.
    SetHaltError(
        platform::Halt(results[i].failure->Code(), where + ": " + results[i].failure->Report()));
    raise_with_result();
  }
  return Results(plan, results, with_point, point_labels, attrs);
}

py::object Ensemble(py::handle seeds, py::handle ticks, py::handle program, py::handle params,
                    py::handle heap_kib, py::handle jobs, py::handle stats) {
  Plan plan = PlanOf(program, ticks, heap_kib, jobs, stats);
  const colony::Setup setup = SetupOf(*plan.program, py::int_(0), params, heap_kib);
  for (const std::uint64_t seed : SeedsOf(seeds)) {
    PlannedRun r{setup, 0};
    r.setup.seed = seed;
    plan.runs.push_back(r);
  }
  py::dict attrs = AttrsOf(plan);
  attrs["parameters"] = ParametersDict(setup.parameters);
  py::list labels;
  labels.append(0);
  return Run(plan, false, labels, attrs);
}

py::object Scan(py::handle points, py::handle seeds, py::handle ticks, py::handle program,
                py::handle heap_kib, py::handle jobs, py::handle stats) {
  Plan plan = PlanOf(program, ticks, heap_kib, jobs, stats);
  const std::vector<std::uint64_t> seed_list = SeedsOf(seeds);
  // A DataFrame's rows as mappings, labelled by its index (or its "point" column, as a design's
  // points table has it); a sequence of mappings labelled by place.
  py::list rows, labels;
  if (py::hasattr(points, "to_dict") && py::hasattr(points, "columns")) {
    const bool own_labels = py::bool_(points.attr("columns").attr("__contains__")("point"));
    auto table = py::reinterpret_borrow<py::object>(points);
    if (own_labels) {
      for (py::handle l : points.attr("__getitem__")("point").attr("tolist")()) labels.append(l);
      table = points.attr("drop")(py::arg("columns") = "point");
    } else {
      for (py::handle l : points.attr("index").attr("tolist")()) labels.append(l);
    }
    for (py::handle row : table.attr("to_dict")("records")) rows.append(row);
  } else if (py::isinstance<py::iterable>(points) && !py::isinstance<py::str>(points) &&
             !py::hasattr(points, "keys")) {
    for (py::handle row : points) {
      labels.append(py::len(labels));
      rows.append(row);
    }
  } else {
    Raise(PyExc_TypeError,
          "points: a DataFrame of parameter points or a sequence of dicts is needed, not " +
              std::string(py::str(py::type::handle_of(points).attr("__name__"))));
  }
  for (py::ssize_t p = 0; p < static_cast<py::ssize_t>(rows.size()); ++p) {
    const colony::Setup setup = SetupOf(*plan.program, py::int_(0), rows[p], heap_kib);
    for (const std::uint64_t seed : seed_list) {
      PlannedRun r{setup, p};
      r.setup.seed = seed;
      plan.runs.push_back(r);
    }
  }
  py::dict attrs = AttrsOf(plan);
  attrs["points"] = py::len(rows);
  py::list seed_values;
  for (const std::uint64_t seed : seed_list) seed_values.append(seed);
  attrs["seeds"] = seed_values;
  return Run(plan, true, labels, attrs);
}

constexpr const char* kInterruptDoc = R"(
Raises
------
KeyboardInterrupt
    On Ctrl-C: every run stops after its tick; the runs that had finished are kept in the
    exception's ``result``, as the call would have returned them.
HeapOverflow
    When a run's heap cannot hold the start-up colony. Such a run does not stop the others:
    once all are done the first such failure is raised, naming its run, with the finished runs
    in its ``result``.
ValueError
    For a value the programs refuse.
TypeError
    For a value of the wrong type (``stats`` must be a bool).)";

constexpr const char* kProgramDoc = R"(program : {'colony', 'colonyfix'}
    As for Simulation.
)";

constexpr const char* kCommonParametersDoc = R"(heap_kib : int, optional
    The heap of each run in KiB, 1 to 65536; None: the program's own.
jobs : int, optional
    Runs at once, 1 to 1024; None: one per core. Fewer, with a RuntimeWarning, when that many
    runs would not fit the memory. More may be begun, each on a thread of its own, to take
    turns on them at the end, which changes no run's result.
stats : bool
    Also return every run's statistics rows.
)";

}  // namespace

void BindEnsemble(py::module_& m) {
  static const std::string kEnsembleDoc =
      std::string(
          R"(ensemble(seeds, ticks, program="colony", params=None, heap_kib=None, jobs=None, stats=False)
--

Run one headless run of each seed, as --runs does.

Each run goes on one of the threads with the GIL released, and each run is the run of its seed
alone: ``range(S, S + R)`` gives the rows of ``--runs R --seed S``.

Parameters
----------
seeds : iterable of int
    The runs' seeds, each 0 to 2**64 - 1.
ticks : int
    How many ticks each run makes, at least 1.
)") + kProgramDoc +
      R"(params : dict or sequence of int, optional
    The life parameters, as for Simulation.
)" + kCommonParametersDoc +
      R"(
Returns
-------
pandas.DataFrame or tuple of two DataFrames
    One row per seed in the order of seeds: the eleven parameter columns, then the --summary
    columns of the run. The died-out columns are nullable Int64 (missing where the kind has not
    died out), ``end`` text ("ticks": every run runs its course), ``wall_s`` float64, the others
    int64. ``attrs``: program, version, ticks, heap_kib, parameters (a dict). With
    ``stats=True``, ``(summary, stats)``: stats one DataFrame of every run's statistics rows
    (the --stats columns, tick a column here) after a seed column, run after run.
)" + kInterruptDoc +
      R"(

Examples
--------
>>> summary = colonysim.ensemble(range(1, 5), 300, "colonyfix")  # doctest: +SKIP
>>> list(summary["seed"])  # doctest: +SKIP
[1, 2, 3, 4])";
  static const std::string kScanDoc =
      std::string(
          R"(scan(points, seeds, ticks, program="colony", heap_kib=None, jobs=None, stats=False)
--

Run every parameter point with every seed, as ensemble runs one point.

Parameters
----------
points : pandas.DataFrame or sequence of dict
    A column per parameter varied (the others keep the shipped values; a "point" column, as a
    design's points table has, labels the points, else the index does), or a sequence of dicts
    of parameters by name.
seeds : iterable of int
    The seeds every point is run with.
ticks : int
    How many ticks each run makes, at least 1.
)") + kProgramDoc +
      kCommonParametersDoc +
      R"(
Returns
-------
pandas.DataFrame or tuple of two DataFrames
    A tidy frame of one row per point and seed, points in order and each point's seeds in the
    order of seeds: point, the eleven parameter columns, then the summary columns as ensemble
    gives them. ``attrs``: program, version, ticks, heap_kib, points (how many), seeds. With
    ``stats=True``, ``(summary, stats)``: the statistics rows after point and seed columns.
)" + kInterruptDoc +
      R"(

Examples
--------
>>> points = [{"HunterLifeSpan": 600}, {"HunterLifeSpan": 2000}]
>>> frame = colonysim.scan(points, [1, 2], 300)  # doctest: +SKIP
>>> len(frame)  # doctest: +SKIP
4)";
  m.def("ensemble", &Ensemble, py::arg("seeds"), py::arg("ticks"), py::arg("program") = "colony",
        py::arg("params") = py::none(), py::arg("heap_kib") = py::none(),
        py::arg("jobs") = py::none(), py::arg("stats") = false, kEnsembleDoc.c_str());
  m.def("scan", &Scan, py::arg("points"), py::arg("seeds"), py::arg("ticks"),
        py::arg("program") = "colony", py::arg("heap_kib") = py::none(),
        py::arg("jobs") = py::none(), py::arg("stats") = false, kScanDoc.c_str());
}

}  // namespace colonysim
