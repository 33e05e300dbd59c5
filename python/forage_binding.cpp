// colonysim.Forage: a forage run held by Python, its population given as if typed.
#include <memory>

#include "forage/run.h"
#include "forage/simulation.h"
#include "platform/io_error.h"
#include "platform/tokens.h"
#include "python/convert.h"
#include "python/frames.h"
#include "python/module.h"
#include "run/checkpoint_file.h"

#ifndef COLONYSIM_HERSHEY_DIR
#define COLONYSIM_HERSHEY_DIR "/usr/share/hershey-fonts"
#endif

namespace colonysim {

namespace {

class ForageRun {
 public:
  explicit ForageRun(std::unique_ptr<forage::Simulation> sim) : sim_(std::move(sim)) {}

  static std::unique_ptr<ForageRun> Start(py::handle population, py::handle seed,
                                          py::handle heap_kib) {
    // Read as the program reads the typed line: a 32-bit integer, its low 16 bits kept.
    const std::string typed = IntegerText(population, "population");
    std::int32_t size = 0;
    if (!platform::ParseIntegerToken(typed, size))
      RaiseHalt(platform::RunTimeError(platform::kInvalidNumericFormat, "ant population"));
    auto sim = std::make_unique<forage::Simulation>(
        forage::Setup{.seed = SeedOf(seed),
                      .heap_bytes = HeapBytesOf(heap_kib, forage::kHeapBytes),
                      .font_dir = COLONYSIM_HERSHEY_DIR});
    sim->Populate(static_cast<std::int16_t>(size), typed);
    return std::make_unique<ForageRun>(std::move(sim));
  }

  static std::unique_ptr<ForageRun> Load(py::handle path) {
    const std::string file = PathOf(path);
    return LoadReleased([&](const run::ReadPoll& poll) {
      constexpr std::string_view kProgram[] = {forage::kProgramName};
      std::string written_by;
      return std::make_unique<ForageRun>(run::RestoreCheckpoint(
          run::ReadCheckpoint(file, kProgram, written_by, poll), file,
          [](platform::StateReader& in) {
            return forage::Simulation::Restore(in, COLONYSIM_HERSHEY_DIR);
          },
          poll));
    });
  }

  void Step(py::handle n) {
    const long long passes = StepsOf(n, "n");
    Going();
    Busy busy(busy_);
    try {
      StepReleased(passes, [this] { sim_->Step(); });
    } catch (const platform::Halt& halt) {
      ended_ = "the run ended: " + halt.Report();
      throw;
    }
  }

  std::size_t Finish() {
    Going();
    ended_ = "the run has finished";
    return sim_->Finish();
  }

  long long passes() const { return sim().passes(); }
  long long builds() const { return sim().builds(); }
  int population() const { return sim().world().PopulationSize; }
  std::uint64_t seed() const { return sim().setup().seed; }

  py::array_t<std::uint8_t> Screen() const { return ScreenArray(sim().screen()); }
  void ToPng(py::handle path) const { WritePng(sim().screen(), path); }

  py::list Inspect(py::handle x, py::handle y) const {
    int column = 0, row = 0;
    if (!PointOf(x, y, column, row)) return py::list();
    py::list found;
    for (const forage::ForagerView& f : forage::ForagersAt(sim().world(), column, row))
      found.append(DictOf<forage::ForagerView>(forage::kForagerFields, f));
    return found;
  }

  void Save(py::handle path) {
    const std::string file = PathOf(path);
    Going();
    std::string error;
    if (!run::WriteCheckpoint(file, forage::kProgramName, sim().Save(), error))
      Raise(PyExc_OSError, error);
  }

  std::string Repr() const {
    return "<colonysim.Forage population " + std::to_string(population()) + ", seed " +
           std::to_string(seed()) + ", pass " + std::to_string(passes()) + ">";
  }

 private:
  const forage::Simulation& sim() const {
    Busy::Check(busy_);
    return *sim_;
  }
  // Refuses what needs a run that goes on.
  void Going() const {
    Busy::Check(busy_);
    if (!ended_.empty()) Raise(PyExc_RuntimeError, ended_);
  }

  std::unique_ptr<forage::Simulation> sim_;
  std::string ended_;  // why no pass may follow; empty while they may
  bool busy_ = false;
};

constexpr const char* kForageDoc = R"(Forage(population, seed=None, heap_kib=None)

One run of the forage program with population typed at its prompt: the start screen, the
typed digits at their place, and the ants built at the start point on the first pass, each pass
a step of every ant toward its target, as the program runs it headless.

population: the number typed, read as the program reads it: any 32-bit integer, of which the
    low 16 bits are kept (the prompt suggests 1 to 3000; one of 3100 or more is built and
    destroyed again every pass, never stepped).
seed, heap_kib: as --seed and --heap-kib; None: a seed from the clock, forage's own heap.

Raises ValueError for a value the program refuses, TypeError for one of the wrong type. A heap
too small for the population raises HeapOverflow (exit_code 203) on the first pass.)";

}  // namespace

void BindForage(py::module_& m) {
  py::class_<ForageRun>(m, "Forage", kForageDoc)
      .def(py::init(&ForageRun::Start), py::arg("population"), py::arg("seed") = py::none(),
           py::arg("heap_kib") = py::none())
      .def("step", &ForageRun::Step, py::arg("n") = 1, R"(step(n=1) -> None

Runs n more passes of the program's loop (0 or more), as many as --ticks n counts: stepping
passes, or builds of a population too large to step. The GIL is released meanwhile, as for
Simulation.step; Ctrl-C ends it after a whole pass.)")
      .def("finish", &ForageRun::Finish, R"(finish() -> int

Ends the run as a key ends the program's: the ants are removed and the free-memory figure is
drawn, so that the screen is the program's last (--snapshot). Returns the free bytes it shows.
No pass may follow.)")
      .def_property_readonly("passes", &ForageRun::passes, "Stepping passes run, over all builds.")
      .def_property_readonly("builds", &ForageRun::builds,
                             "Passes that built and destroyed a population never stepped.")
      .def_property_readonly("population", &ForageRun::population,
                             "The population as the program took it (the low 16 bits).")
      .def_property_readonly("seed", &ForageRun::seed, "The run's seed (drawn or given).")
      .def("screen", &ForageRun::Screen, R"(screen() -> numpy.ndarray

A copy of the screen: uint8 palette indices, shape (480, 640).)")
      .def("to_png", &ForageRun::ToPng, py::arg("path"), R"(to_png(path) -> None

Writes the screen as the indexed PNG --snapshot writes; OSError when it cannot be written.)")
      .def("inspect", &ForageRun::Inspect, py::arg("x"), py::arg("y"), R"(inspect(x, y) -> list

The ants at column x, row y, newest first: dicts of kind ("forager") and target ({"x", "y"}).)")
      .def("save", &ForageRun::Save, py::arg("path"), R"(save(path) -> None

Writes the run's whole state as the checkpoint file forage's --checkpoint writes.)")
      .def_static("load", &ForageRun::Load, py::arg("path"), R"(load(path) -> Forage

The run checkpointed in path (by save or forage's --checkpoint); CheckpointError otherwise.)")
      .def("__repr__", &ForageRun::Repr);
}

}  // namespace colonysim
