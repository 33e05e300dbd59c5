#include "python/colony_binding.h"

#include <pybind11/numpy.h>

#include <memory>
#include <string_view>

#include "colony/fields.h"
#include "colony/inspect.h"
#include "colony/run.h"
#include "colony/stats_file.h"
#include "colonyfix/rules.h"
#include "python/convert.h"
#include "python/frames.h"
#include "python/module.h"
#include "run/checkpoint_file.h"
#include "run/cli.h"
#include "run/program.h"

namespace colonysim {

namespace {

std::vector<std::string_view> ColonyProgramNames() {
  return {colony::kColonyProgram.name, colonyfix::kProgram.name};
}

const colony::Program& ProgramNamed(std::string_view name) {
  return name == colonyfix::kProgram.name ? colonyfix::kProgram : colony::kColonyProgram;
}

}  // namespace

py::object StatsFrame(const std::vector<colony::TickRow>& rows,
                      const std::vector<std::uint64_t>* seeds) {
  Frame frame;
  if (seeds != nullptr)
    frame.Add("seed", ColumnOf(platform::FieldType::kUnsigned,
                               std::vector<platform::FieldValue>(seeds->begin(), seeds->end())));
  frame.Add<colony::TickRow>(colony::kStatsFields, rows);
  return frame.Make(seeds != nullptr ? "" : "tick");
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
      rows_.push_back(sim_->row());
    });
  }

  long long tick() const { return sim().tick(); }
  std::uint64_t seed() const { return sim().setup().seed; }
  std::string_view program() const { return program_.name; }
  py::dict params() const { return ParametersDict(sim().setup().parameters); }
  std::size_t heap_kib() const { return sim().setup().heap_bytes / 1024; }

  py::dict Counts() const { return DictOf<colony::TickRow>(colony::kStatsFields, sim().row()); }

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

  py::dict Summary() const {
    return DictOf<colony::SummaryRecord>(colony::kSummaryFields, sim().Summary());
  }
  py::array_t<std::uint8_t> Screen() const { return ScreenArray(sim().screen()); }

  void ToPng(py::handle path) const { WritePng(sim().screen(), path); }

  py::list Inspect(py::handle x, py::handle y) const {
    int column = 0, row = 0;
    if (!PointOf(x, y, column, row)) return py::list();
    const colony::Simulation& s = sim();
    py::list found;
    for (const colony::Individual& i : colony::IndividualsAt(s.world(), column, row))
      found.append(DictOf<colony::Individual>(colony::kIndividualFields, i));
    return found;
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
  std::vector<colony::TickRow> rows_;  // ticks resumed_tick_ + 1, ...
  std::string resumed_from_;           // the checkpoint it was loaded from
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
slaves, hunters and total_alive, created, kill_marks, heap_free_units, low_memory (a bool),
skipped_creations. At tick 0, after the start-up, the live counts are 0 until the first
tick's census, and created is 120.)")
      .def("stats", &ColonyRun::Stats, R"(stats() -> pandas.DataFrame

One row per tick run so far (tick 1 on; after load, the ticks after the checkpoint's), indexed
by tick (stats().loc[879] is tick 879), with the other columns and values of the --stats file
of the same run: low_memory bool, the others int64. attrs holds what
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
