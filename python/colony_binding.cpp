#include "python/colony_binding.h"

#include <pybind11/numpy.h>

#include <charconv>
#include <limits>
#include <memory>
#include <string_view>

#include "colony/inspect.h"
#include "colony/run.h"
#include "colony/stats_file.h"
#include "colonyfix/rules.h"
#include "python/convert.h"
#include "python/module.h"
#include "run/checkpoint_file.h"
#include "run/cli.h"
#include "run/program.h"

namespace colonysim {

namespace {

std::vector<std::string> SplitAtCommas(std::string_view text) {
  std::vector<std::string> parts;
  for (;;) {
    const auto comma = text.find(',');
    parts.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// Seeds as a column: int64, as pandas reads integers, unless a seed does not fit it.
py::array SeedColumn(const std::vector<std::uint64_t>& seeds) {
  bool fits = true;
  for (std::uint64_t s : seeds) fits = fits && s <= std::numeric_limits<std::int64_t>::max();
  if (!fits)
    return py::array_t<std::uint64_t>(static_cast<py::ssize_t>(seeds.size()), seeds.data());
  py::array_t<std::int64_t> column(static_cast<py::ssize_t>(seeds.size()));
  std::int64_t* out = column.mutable_data();
  for (std::size_t i = 0; i < seeds.size(); ++i) out[i] = static_cast<std::int64_t>(seeds[i]);
  return column;
}

py::object FrameOf(const py::dict& data, const py::list& names) {
  return py::module_::import("pandas").attr("DataFrame")(data, py::arg("columns") = names);
}

py::object IntegerOf(const std::string& text) {
  return py::reinterpret_steal<py::object>(PyLong_FromString(text.c_str(), nullptr, 10));
}

const std::vector<std::string>& SummaryColumns() {
  static const std::vector<std::string> kColumns = SplitAtCommas(colony::kSummaryColumns);
  return kColumns;
}

std::vector<std::string_view> ColonyProgramNames() {
  return {colony::kColonyProgram.name, colonyfix::kProgram.name};
}

const colony::Program& ProgramNamed(std::string_view name) {
  return name == colonyfix::kProgram.name ? colonyfix::kProgram : colony::kColonyProgram;
}

}  // namespace

const std::vector<std::string>& StatsColumns() {
  static const std::vector<std::string> kColumns = SplitAtCommas(colony::kStatsColumns);
  return kColumns;
}

StatsRow StatsRowOf(const colony::TickRow& row) {
  const colony::World::TrueCounts& c = row.counts;
  return {row.tick,
          row.year,
          row.day,
          c.bugs,
          c.cubs,
          c.slaves,
          c.hunters,
          c.Alive(),
          c.created,
          c.kill_marks,
          static_cast<std::int64_t>(row.heap_free_units),
          row.low_memory ? 1 : 0,
          row.skipped_creations};
}

py::object StatsFrame(const std::vector<StatsRow>& rows, const std::vector<std::uint64_t>* seeds) {
  py::dict data;
  py::list names;
  if (seeds != nullptr) {
    data["seed"] = SeedColumn(*seeds);
    names.append("seed");
  }
  const std::vector<std::string>& columns = StatsColumns();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    py::array_t<std::int64_t> column(static_cast<py::ssize_t>(rows.size()));
    std::int64_t* out = column.mutable_data();
    for (std::size_t r = 0; r < rows.size(); ++r) out[r] = rows[r][c];
    data[py::str(columns[c])] = column;
    names.append(columns[c]);
  }
  return FrameOf(data, names);
}

py::dict SummaryDict(const std::string& row) {
  const std::vector<std::string> fields = SplitAtCommas(row);
  const std::vector<std::string>& columns = SummaryColumns();
  py::dict d;
  for (std::size_t i = 0; i < columns.size() && i < fields.size(); ++i)
    d[py::str(columns[i])] = fields[i].empty() ? py::none() : IntegerOf(fields[i]);
  return d;
}

py::object SummaryFrame(const std::vector<std::string>& rows) {
  std::vector<std::vector<std::string>> fields;
  fields.reserve(rows.size());
  for (const std::string& row : rows) fields.push_back(SplitAtCommas(row));
  // The rows of runs that ended, as the programs' are: how each ended and its wall time last.
  static const std::vector<std::string> kEnsembleColumns = [] {
    std::vector<std::string> c = SummaryColumns();
    for (const std::string& name : SplitAtCommas(run::kRunColumns)) c.push_back(name);
    return c;
  }();
  const std::vector<std::string>& columns = kEnsembleColumns;
  py::dict data;
  py::list names;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::string& name = columns[c];
    names.append(name);
    if (name == "seed") {
      std::vector<std::uint64_t> seeds;
      for (const auto& f : fields) {
        std::uint64_t s = 0;
        std::from_chars(f[c].data(), f[c].data() + f[c].size(), s);
        seeds.push_back(s);
      }
      data[py::str(name)] = SeedColumn(seeds);
    } else if (name == "end") {
      py::list values;
      for (const auto& f : fields) values.append(py::str(f[c]));
      data[py::str(name)] = values;
    } else if (name == "wall_s") {
      py::array_t<double> column(static_cast<py::ssize_t>(fields.size()));
      double* out = column.mutable_data();
      for (std::size_t r = 0; r < fields.size(); ++r) out[r] = std::stod(fields[r][c]);
      data[py::str(name)] = column;
    } else if (name.ends_with("_died_out")) {
      py::list values;
      for (const auto& f : fields) values.append(f[c].empty() ? py::none() : IntegerOf(f[c]));
      data[py::str(name)] = py::module_::import("pandas").attr("array")(values, "Int64");
    } else {
      py::array_t<std::int64_t> column(static_cast<py::ssize_t>(fields.size()));
      std::int64_t* out = column.mutable_data();
      for (std::size_t r = 0; r < fields.size(); ++r)
        std::from_chars(fields[r][c].data(), fields[r][c].data() + fields[r][c].size(), out[r]);
      data[py::str(name)] = column;
    }
  }
  return FrameOf(data, names);
}

colony::Setup SetupOf(const colony::Program& program, py::handle seed, py::handle params,
                      py::handle heap_kib) {
  colony::Setup setup;
  setup.rules = program.rules;
  setup.parameters = ParametersOf(program, params);
  setup.seed = SeedOf(seed);
  setup.heap_bytes = HeapBytesOf(heap_kib, platform::Heap::kDefaultCapacity);
  return setup;
}

namespace {

// A colony run held by Python: the simulation, and the statistics rows of the ticks run here.
class ColonyRun {
 public:
  ColonyRun(const colony::Program& program, std::unique_ptr<colony::Simulation> sim,
            std::string resumed_from = "")
      : program_(program),
        sim_(std::move(sim)),
        resumed_from_(std::move(resumed_from)),
        resumed_tick_(sim_->tick()) {}

  static std::unique_ptr<ColonyRun> Start(py::handle program, py::handle seed, py::handle params,
                                          py::handle heap_kib) {
    const colony::Program& p = ProgramOf(program);
    return std::make_unique<ColonyRun>(
        p, std::make_unique<colony::Simulation>(SetupOf(p, seed, params, heap_kib)));
  }

  static std::unique_ptr<ColonyRun> Load(py::handle path) {
    const std::string file = PathOf(path);
    const std::vector<std::string_view> names = ColonyProgramNames();
    return LoadReleased([&](const run::ReadPoll& poll) {
      std::string written_by;
      const std::vector<std::uint8_t> state = run::ReadCheckpoint(file, names, written_by, poll);
      const colony::Program& program = ProgramNamed(written_by);
      return std::make_unique<ColonyRun>(program,
                                         run::RestoreCheckpoint(
                                             state, file,
                                             [&](platform::StateReader& in) {
                                               return colony::Simulation::Restore(program.rules,
                                                                                  in);
                                             },
                                             poll),
                                         file);
    });
  }

  void Step(py::handle n) {
    const long long ticks = StepsOf(n, "n");
    Busy busy(busy_);
    StepReleased(ticks, [this] {
      sim_->Step(1);
      rows_.push_back(StatsRowOf(sim_->row()));
    });
  }

  long long tick() const { return sim().tick(); }
  std::uint64_t seed() const { return sim().setup().seed; }
  std::string_view program() const { return program_.name; }
  py::dict params() const { return ParametersDict(sim().setup().parameters); }
  std::size_t heap_kib() const { return sim().setup().heap_bytes / 1024; }

  py::dict Counts() const {
    const StatsRow row = StatsRowOf(sim().row());
    const std::vector<std::string>& columns = StatsColumns();
    py::dict d;
    for (std::size_t c = 0; c < columns.size(); ++c) d[py::str(columns[c])] = row[c];
    return d;
  }

  py::object Stats() const {
    const colony::Setup& setup = sim().setup();
    py::object frame = StatsFrame(rows_);
    py::dict attrs;
    attrs["program"] = std::string(program_.name);
    attrs["version"] = std::string(run::Version());
    attrs["seed"] = setup.seed;
    attrs["parameters"] = ParametersDict(setup.parameters);
    attrs["heap_kib"] = setup.heap_bytes / 1024;
    if (!resumed_from_.empty()) {
      attrs["resumed_from"] = py::module_::import("os").attr("fsdecode")(py::bytes(resumed_from_));
      attrs["resumed_tick"] = resumed_tick_;
    }
    frame.attr("attrs") = attrs;
    return frame;
  }

  py::dict Summary() const { return SummaryDict(sim().SummaryRow()); }
  py::array_t<std::uint8_t> Screen() const { return ScreenArray(sim().screen()); }

  void ToPng(py::handle path) const { WritePng(sim().screen(), path); }

  py::list Inspect(py::handle x, py::handle y) const {
    int column = 0, row = 0;
    if (!PointOf(x, y, column, row)) return py::list();
    const colony::Simulation& s = sim();
    return IndividualsOf(colony::InspectionJson(s.tick(), column, row,
                                                colony::IndividualsAt(s.world(), column, row)));
  }

  void Save(py::handle path) {
    const std::string file = PathOf(path);
    const std::vector<std::uint8_t> state = sim().Save();
    Busy busy(busy_);
    std::string error;
    bool written = false;
    {
      py::gil_scoped_release release;
      written = run::WriteCheckpoint(file, program_.name, state, error);
    }
    if (!written) Raise(PyExc_OSError, error);
  }

  std::string Repr() const {
    return "<colonysim.Simulation " + std::string(program_.name) + ", seed " +
           std::to_string(sim().setup().seed) + ", tick " + std::to_string(sim().tick()) + ": " +
           colony::LiveCounts(sim().world()) + ">";
  }

 private:
  const colony::Simulation& sim() const {
    Busy::Check(busy_);
    return *sim_;
  }

  const colony::Program& program_;
  std::unique_ptr<colony::Simulation> sim_;
  std::vector<StatsRow> rows_;  // ticks resumed_tick_ + 1, ...
  std::string resumed_from_;    // the checkpoint it was loaded from
  long long resumed_tick_;
  bool busy_ = false;
};

constexpr const char* kSimulationDoc =
    R"(Simulation(program="colony", seed=None, params=None, heap_kib=None)

One run of a colony program, started at once (the panel, 60 slaves and 60 hunters), as the
program runs it headless: stepped tick by tick, its counts, statistics, summary, screen and
checkpoints those the program gives for the same seed, parameters and heap.

program: "colony", or "colonyfix" (its parameters fixed and three rules changed).
seed: the random generator's seed, 0 to 2**64 - 1, as --seed; None draws one from the clock
    (read it back as .seed).
params: the eleven life parameters, by name in a dict or a mapping such as a DataFrame's row
    (BugLifeSpan, CubLifeSpan, SlaveLifeSpan, HunterLifeSpan, SlaveMatureAge,
    HunterMatureAge, SlaveGestation, HunterGestation, SlaveLitter, HunterLitter,
    HunterSightRange; names not given keep the shipped values), or a sequence of all eleven
    in that order. Each value is taken as the
    parameter file takes it: any 32-bit integer, of which the low 16 bits are kept. colonyfix
    refuses any. None: the shipped values.
heap_kib: the heap in KiB, 1 to 65536, as --heap-kib; None: the program's own (768).

Raises ValueError for a value the program refuses, TypeError for a value of the wrong type,
HeapOverflow (exit_code 203) when the heap cannot hold the start-up colony.)";

}  // namespace

void BindColony(py::module_& m) {
  py::class_<ColonyRun>(m, "Simulation", kSimulationDoc)
      .def(py::init(&ColonyRun::Start), py::arg("program") = "colony", py::arg("seed") = py::none(),
           py::arg("params") = py::none(), py::arg("heap_kib") = py::none())
      .def("step", &ColonyRun::Step, py::arg("n") = 1,
           R"(step(n=1) -> None

Runs n more ticks (0 or more). The GIL is released meanwhile, so other Python threads run;
until the step is done this run's other methods refuse (RuntimeError) rather than wait.
Ctrl-C (KeyboardInterrupt) ends it after a whole tick, every tick done kept.)")
      .def_property_readonly("tick", &ColonyRun::tick, "Ticks run since the start-up.")
      .def_property_readonly("seed", &ColonyRun::seed, "The run's seed (drawn or given).")
      .def_property_readonly("program", &ColonyRun::program, "\"colony\" or \"colonyfix\".")
      .def_property_readonly("params", &ColonyRun::params,
                             "The eleven parameters of the run, by name in the file's order.")
      .def_property_readonly("heap_kib", &ColonyRun::heap_kib, "The run's heap in KiB.")
      .def("counts", &ColonyRun::Counts, R"(counts() -> dict

The statistics file's row of the last tick: tick, year, day, the true live counts bugs, cubs,
slaves, hunters and total_alive, created, kill_marks, heap_free_units, low_memory,
skipped_creations. At tick 0, after the start-up, the live counts are 0 until the first
tick's census, and created is 120.)")
      .def("stats", &ColonyRun::Stats, R"(stats() -> pandas.DataFrame

One row per tick run so far (tick 1 on; after load, the ticks after the checkpoint's), with the
columns and values of the --stats file of the same run, every column int64. attrs holds what
the file's "#" lines say: program, version, seed, parameters (a dict), heap_kib, and after
load resumed_from and resumed_tick. Every tick's row is kept, about 100 bytes a tick.)")
      .def("summary", &ColonyRun::Summary, R"(summary() -> dict

The --summary row of the run so far: seed, ticks, the four live counts, each kind's peak and
the first tick it was reached, the tick each kind died out (None when it has not), created,
skipped_creations. (A program's row ends with end and wall_s, how its run ended: a run here
has not ended.))")
      .def("screen", &ColonyRun::Screen, R"(screen() -> numpy.ndarray

A copy of the screen: uint8 palette indices, shape (480, 640), row y, column x; colonysim.PALETTE
gives their colours.)")
      .def("to_png", &ColonyRun::ToPng, py::arg("path"), R"(to_png(path) -> None

Writes the screen as the indexed PNG --snapshot writes (renamed into place when complete);
OSError when it cannot be written.)")
      .def("inspect", &ColonyRun::Inspect, py::arg("x"), py::arg("y"), R"(inspect(x, y) -> list

The individuals standing at column x, row y (young share their parent's point until they first
step), the prey's newest first, then the hunters': dicts of the inspector's fields kind
("bug", "cub", "slave", "hunter"), id, age, life_span, mature_age, gestation_count, gestation,
mated, fed, target ({"x", "y"}) and home (a bug's {"x", "y"}, else None). ValueError off the
screen (x from 0 to 639, y from 0 to 479), as --inspect refuses it.)")
      .def("save", &ColonyRun::Save, py::arg("path"), R"(save(path) -> None

Writes the run's whole state as the checkpoint file --checkpoint writes, which --resume and
Simulation.load go on from; OSError when it cannot be written (an old file is left as it was).)")
      .def_static("load", &ColonyRun::Load, py::arg("path"), R"(load(path) -> Simulation

The run checkpointed in path (by save or a program's --checkpoint, colony or colonyfix), to go
on with: its next ticks are those the saved run would have run. CheckpointError, with the
program's message and exit_code (66: cannot be read, 65: not a colony checkpoint), otherwise.)")
      .def("__repr__", &ColonyRun::Repr);
}

}  // namespace colonysim
