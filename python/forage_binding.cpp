// colonysim.Forage: a forage run held by Python, its population given as if typed.
#include <pybind11/numpy.h>

#include <atomic>
#include <memory>

#include "forage/run.h"
#include "forage/simulation.h"
#include "platform/io_error.h"
#include "platform/state.h"
#include "platform/tokens.h"
#include "python/convert.h"
#include "python/frames.h"
#include "python/module.h"
#include "python/run_value.h"
#include "python/stepping.h"
#include "run/checkpoint_file.h"

#ifndef COLONYSIM_HERSHEY_DIR
// Start, Copy and Resumed all pass this directory on, so a restored run takes its fonts from this
// build, not from the saved state.
#define COLONYSIM_HERSHEY_DIR "/usr/share/hershey-fonts"
#endif

namespace colonysim {

namespace {

// Owns one simulation and decides which calls its present state allows. Step and Finish ask Going
// first; ToBytes, Copy and Save ask Saveable, which also admits a step's callback; the screen, the
// PNG and the ants need only sim(). Once ended_ holds a reason the first two groups refuse for
// good, while the last still shows the final state.
class ForageRun {
 public:
  static constexpr const char* kName = "Forage";

  // The pointer must not be null: population_ is read through it before this body runs. Publishing
  // here replaces the atomics' starting zeros with a restored run's counts.
  explicit ForageRun(std::unique_ptr<forage::Simulation> sim) : sim_(std::move(sim)) { Publish(); }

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
    // The cast keeps the low 16 bits as a signed number: 65539 becomes 3 and 40000 becomes -25536.
    // The typed text goes along unreduced, so its digits can differ from the population used.
    sim->Populate(static_cast<std::int16_t>(size), typed);
    return std::make_unique<ForageRun>(std::move(sim));
  }

  // The path is converted before the lambda, which itself handles no Python object. The same poll
  // is passed to the reading and to the restoring.
  static std::unique_ptr<ForageRun> Load(py::handle path) {
    const std::string file = PathOf(path);
    return LoadReleased([&](const run::ReadPoll& poll) {
      constexpr std::string_view kProgram[] = {forage::kProgramName};
      std::string written_by;
      return Resumed(run::ReadCheckpoint(file, kProgram, written_by, poll), file, poll);
    });
  }

  static std::unique_ptr<ForageRun> FromBytes(py::handle data) {
    constexpr std::string_view kProgram[] = {forage::kProgramName};
    return Resumed(CheckpointOfBytes(data, kProgram, forage::kProgramName).state, "the bytes");
  }

  py::bytes ToBytes() const {
    Saveable();
    const std::vector<std::uint8_t> file =
        run::EncodeCheckpoint(forage::kProgramName, sim_->Save());
    return {reinterpret_cast<const char*>(file.data()), file.size()};
  }

  // Goes through the saved state in memory, without the encoding ToBytes adds. The copy has its
  // own StepControl, so a step under way on the original does not carry over.
  std::unique_ptr<ForageRun> Copy() const {
    Saveable();
    const std::vector<std::uint8_t> state = sim_->Save();
    platform::StateReader in(state);
    return std::make_unique<ForageRun>(forage::Simulation::Restore(in, COLONYSIM_HERSHEY_DIR));
  }

  py::object GetState() const { return py::make_tuple(kStateFormat, ToBytes()); }

  static std::unique_ptr<ForageRun> SetState(const py::object& state) {
    // Each test relies on the one before: only a tuple has its length taken, and only one of two
    // items has its first compared with kStateFormat.
    if (!py::isinstance<py::tuple>(state) || py::len(state) != 2 ||
        !py::int_(kStateFormat).equal(py::reinterpret_borrow<py::tuple>(state)[0]))
      Raise(PyExc_TypeError, "Forage.__setstate__: not the state of a Forage");
    return FromBytes(py::reinterpret_borrow<py::tuple>(state)[1]);
  }

  void Step(py::handle self, py::handle n, py::handle callback, py::handle every) {
    // Both counts are checked before Going, so a bad argument is reported even on a finished run.
    const long long passes = StepCount(n, "n");
    const long long call_every = CallbackEvery(callback, every);
    Going();
    // Declared outside the try block so that the session still exists while the handler below
    // records ended_.
    StepSession session(control_, self);
    try {
      // Publishing follows the step, so another thread sees a count only after its pass is
      // complete.
      session.Run(passes, callback, call_every, [this] {
        sim_->Step();
        Publish();
        return true;
      });
    } catch (const platform::Halt& halt) {
      // A halt ends the run for good: the reason is kept for Going and Saveable, then the same
      // exception goes on to the caller. Any other exception leaves ended_ empty, so stepping may
      // resume.
      ended_ = "the run ended: " + halt.Report();
      throw;
    }
  }

  // Makes no check, since it has to work while a step is under way, when Going would refuse.
  void Stop() { control_.stop = true; }

  std::size_t Finish() {
    Going();
    // Set before the simulation finishes, so the run counts as ended even if that call throws, and
    // a second finish is refused by Going.
    ended_ = "the run has finished";
    return sim_->Finish();
  }

  // During a step the simulation is being changed, so the count comes from the copy published
  // after the last complete pass; at rest it is read directly. builds() chooses the same way.
  long long passes() const {
    return control_.state == RunState::kStepping ? published_passes_.load() : sim_->passes();
  }
  long long builds() const {
    return control_.state == RunState::kStepping ? published_builds_.load() : sim_->builds();
  }
  int population() const { return population_; }
  std::uint64_t seed() const { return sim_->setup().seed; }

  py::array_t<std::uint8_t> Screen() const { return ScreenArray(sim().screen()); }
  void ToPng(py::handle path) const { WritePng(sim().screen(), path); }

  py::list Inspect(py::handle x, py::handle y) const {
    const forage::Simulation& s = sim();
    return InspectedAt<forage::ForagerView>(x, y, forage::kForagerFields, [&](int column, int row) {
      return forage::ForagersAt(s.world(), column, row);
    });
  }

  // Every ant as a row, in the order the passes step them (newest first).
  py::object Ants() const {
    const forage::World& world = sim().world();
    // The list is walked once to count and once to fill, because the numpy arrays need their
    // length when made. The list must not grow between the walks, or the writes would run past the
    // arrays.
    py::ssize_t n = 0;
    for (const forage::ListNode* node = world.Population.Head; node != nullptr; node = node->Next)
      ++n;
    py::array_t<std::int64_t> x(n), y(n), tx(n), ty(n), place(n);
    std::int64_t* out[5] = {x.mutable_data(), y.mutable_data(), tx.mutable_data(),
                            ty.mutable_data(), place.mutable_data()};
    py::ssize_t r = 0;
    for (const forage::ListNode* node = world.Population.Head; node != nullptr;
         node = node->Next, ++r) {
      out[0][r] = node->Item->X;
      out[1][r] = node->Item->Y;
      out[2][r] = node->Item->TargetX;
      out[3][r] = node->Item->TargetY;
      out[4][r] = r;
    }
    py::module_ pd = py::module_::import("pandas");
    py::dict data;
    // Every code is 0, which points at the single category, so no string is stored per ant. With
    // no ants the codes are empty and the category remains.
    data["kind"] = pd.attr("Categorical")
                       .attr("from_codes")(py::module_::import("numpy").attr("zeros")(n, "int8"),
                                           py::arg("categories") = py::make_tuple("forager"));
    data["x"] = x;
    data["y"] = y;
    data["target_x"] = tx;
    data["target_y"] = ty;
    py::object index = pd.attr("Index")(place, py::arg("name") = "place");
    return pd.attr("DataFrame")(data, py::arg("index") = index);
  }

  void Save(py::handle path) {
    const std::string file = PathOf(path);
    Saveable();
    std::string error;
    // A failed write returns false with its text in error. ended_ is untouched, so the run can go
    // on or be saved elsewhere.
    if (!run::WriteCheckpoint(file, forage::kProgramName, sim_->Save(), error))
      Raise(PyExc_OSError, error);
  }

  // Avoids sim() and its check, so a run can be printed while another thread steps it.
  std::string Repr() const {
    return "<colonysim.Forage population " + std::to_string(population()) + ", seed " +
           std::to_string(seed()) + ", pass " + std::to_string(passes()) +
           (control_.state == RunState::kStepping ? " (stepping)" : "") + ">";
  }

 private:
  // Goes first in the pickled tuple; changing it makes SetState refuse every state written under
  // the former number.
  static constexpr int kStateFormat = 1;

  // The common end of Load and FromBytes; the latter gives no poll, so an empty one is passed on.
  static std::unique_ptr<ForageRun> Resumed(const std::vector<std::uint8_t>& state,
                                            const std::string& source, run::ReadPoll poll = {}) {
    return std::make_unique<ForageRun>(run::RestoreCheckpoint(
        state, source,
        [](platform::StateReader& in) {
          return forage::Simulation::Restore(in, COLONYSIM_HERSHEY_DIR);
        },
        std::move(poll)));
  }

  // The two stores are separate, so a reader in between can see the new passes beside the old
  // builds.
  void Publish() {
    published_passes_.store(sim_->passes());
    published_builds_.store(sim_->builds());
  }

  const forage::Simulation& sim() const {
    control_.CheckReadable();
    return *sim_;
  }
  // Refuses what needs a run that goes on.
  void Going() const {
    // Idleness is checked first because a step under way may still write ended_.
    control_.CheckIdle();
    if (!ended_.empty()) Raise(PyExc_RuntimeError, ended_);
  }
  // The same for what saves the run: also from a step's callback, which the step waits for.
  void Saveable() const {
    control_.CheckReadable();
    if (!ended_.empty()) Raise(PyExc_RuntimeError, ended_);
  }

  std::unique_ptr<forage::Simulation> sim_;
  // Must stay below sim_: members are initialised in the order they are declared, and this one
  // reads through that pointer.
  int population_ = sim_->world().PopulationSize;
  std::string ended_;  // why no pass may follow; empty while they may
  StepControl control_;
  std::atomic<long long> published_passes_{0}, published_builds_{0};
};

// Opens with the signature and a line of two dashes, CPython's form for a text signature in a
// docstring, so nothing may come before the class name.
constexpr const char* kForageDoc = R"(Forage(population, seed=None, heap_kib=None)
--

One run of the forage program with population typed at its prompt.

The start screen, the typed digits at their place, and the ants built at the start point on
the first pass, each pass a step of every ant toward its target, as the program runs it
headless. Runs can be pickled (protocol 2 and later) and copied as Simulation's can.

Parameters
----------
population : int
    The number typed, read as the program reads it: any 32-bit integer, of which the low 16
    bits are kept (the prompt suggests 1 to 3000; one of 3100 or more is built and destroyed
    again every pass, never stepped).
seed : int, optional
    As --seed; None: a seed from the clock.
heap_kib : int, optional
    As --heap-kib; None: forage's own heap.

Raises
------
ValueError
    For a value the program refuses.
TypeError
    For a value of the wrong type.
HeapOverflow
    On the first pass, when the heap is too small for the population (exit_code 203).)";

}  // namespace

// The strings Doc returns are temporaries that last until the end of the chained statement; that
// is enough, as pybind11 keeps its own copy of each docstring.
void BindForage(py::module_& m) {
  py::class_<ForageRun> cls(m, "Forage", kForageDoc);
  cls.def(py::init(&ForageRun::Start), py::arg("population"), py::arg("seed") = py::none(),
          py::arg("heap_kib") = py::none(),
          "__init__(self, /, population, seed=None, heap_kib=None)\n--\n\nStart a run: see "
          "Forage.")
      .def(
          "step",
          [](py::handle self, py::handle n, py::handle callback, py::handle every) {
            // A lambda, since Step needs the Python object besides the C++ one: the session
            // receives it for the callback.
            Held<ForageRun>(self).Step(self, n, callback, every);
          },
          py::arg("n") = 1, py::arg("callback") = py::none(), py::arg("every") = 1,
          R"(step(self, /, n=1, callback=None, every=1)
--

Run n more passes of the program's loop, as many as --ticks n counts.

Stepping passes, or builds of a population too large to step. The GIL is released meanwhile,
and the step ends early as Simulation.step's does (stop(), the callback's False, Ctrl-C on any
thread); ``passes`` and ``builds`` are read from any thread meanwhile.

Parameters
----------
n : int
    The passes to run, 0 to 2**62.
callback : callable, optional
    Called as ``callback(forage)`` with the GIL after every `every` passes; returning False
    ends the step.
every : int
    Passes between two calls of the callback, 1 or more.

Raises
------
HeapOverflow
    When the heap cannot hold the population (exit_code 203); no pass may follow.
RuntimeError
    When the run has finished, or is being stepped already.)")
      .def("stop", Checked(&ForageRun::Stop), R"(stop(self, /)
--

End the step under way after its pass; safe from any thread and from a signal handler.)")
      .def("finish", Checked(&ForageRun::Finish), R"(finish(self, /)
--

End the run as a key ends the program's.

The ants are removed and the free-memory figure is drawn, so that the screen is the program's
last (--snapshot). No pass may follow.

Returns
-------
int
    The free bytes the figure shows.)")
      .def_property_readonly("passes", Checked(&ForageRun::passes),
                             "int: Stepping passes run, over all builds; read from any thread.")
      .def_property_readonly("builds", Checked(&ForageRun::builds),
                             "int: Passes that built and destroyed a population never stepped.")
      .def_property_readonly("population", Checked(&ForageRun::population),
                             "int: The population as the program took it (the low 16 bits).")
      .def_property_readonly("seed", Checked(&ForageRun::seed),
                             "int: The run's seed (drawn or given).")
      .def("screen", Checked(&ForageRun::Screen), R"(screen(self, /)
--

A copy of the screen.

Returns
-------
numpy.ndarray
    uint8 palette indices, shape (480, 640).)")
      .def("to_png", Checked(&ForageRun::ToPng), py::arg("path"),
           Doc(R"(to_png(self, /, path)
--

Write the screen as the indexed PNG --snapshot writes.)",
               {kPathParameter, kCannotBeWritten})
               .c_str())
      .def("inspect", Checked(&ForageRun::Inspect), py::arg("x"), py::arg("y"),
           Doc(R"(inspect(self, /, x, y)
--

The ants at column x, row y, newest first.)",
               {kPointParameters, R"(Returns
-------
list of dict
    kind ('forager') and target ({'x', 'y'}) of each.)"})
               .c_str())
      .def("ants", Checked(&ForageRun::Ants), R"(ants(self, /)
--

Every ant of the run, in the order the passes step them (newest first).

Returns
-------
pandas.DataFrame
    Indexed by place (0 the newest): kind ('forager', categorical), x, y, target_x, target_y.
    Empty before the first pass builds the population, and after finish.)")
      .def("save", Checked(&ForageRun::Save), py::arg("path"),
           Doc(R"(save(self, /, path)
--

Write the run's whole state as the checkpoint file forage's --checkpoint writes.)",
               {kPathParameter, kCannotBeWritten})
               .c_str())
      .def_static("load", &ForageRun::Load, py::arg("path"),
                  Doc(R"(load(path)
--

The run checkpointed in path (by save or forage's --checkpoint).)",
                      {kPathParameter, R"(Raises
------
CheckpointError
    When it cannot be resumed.)"})
                      .c_str())
      .def("to_bytes", Checked(&ForageRun::ToBytes),
           Doc(R"(to_bytes(self, /)
--

The bytes of the checkpoint file save writes.)",
               {kBytesReturned})
               .c_str())
      .def_static("from_bytes", &ForageRun::FromBytes, py::arg("data"),
                  Doc(R"(from_bytes(data)
--

The run whose checkpoint file's bytes are data.)",
                      {kDataParameter, R"(Raises
------
CheckpointError
    When data is not a forage checkpoint this build can read (exit_code 65).)"})
                      .c_str());
  BindValue(cls).def("__repr__", Checked(&ForageRun::Repr));
}

}  // namespace colonysim
