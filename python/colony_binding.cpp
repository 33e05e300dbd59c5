/*
 * Wraps a colony simulation as a Python object that can be started, stepped, read, saved and
 * pickled, with conditions that can end a step. Arguments from Python become a Setup and a Record,
 * which make a ColonyRun; a StepSession then calls Tick, which steps the simulation, keeps the row
 * when its tick is due and publishes a copy. Readers take two paths: sim() checks first that the
 * run can be read, while during a step the tick, the parameters and the last row come from the
 * published copy. BindColony registers Condition before it makes the two ready-made conditions.
 */
#include "python/colony_binding.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "colony/fields.h"
#include "colony/inspect.h"
#include "colony/run.h"
#include "colony/stats_file.h"
#include "colonyfix/rules.h"
#include "python/convert.h"
#include "python/frames.h"
#include "python/module.h"
#include "python/run_value.h"
#include "python/stepping.h"
#include "run/checkpoint_file.h"
#include "run/cli.h"
#include "run/program.h"

namespace colonysim {

namespace {

// Handed to the checkpoint readers as the programs to accept. A program added here also needs a
// branch in ProgramNamed, or its checkpoints would be resumed under colony's rules.
std::vector<std::string_view> ColonyProgramNames() {
  return {colony::kColonyProgram.name, colonyfix::kProgram.name};
}

// Every name but colonyfix's gives colony, with no error, so the name has to come from a
// checkpoint read against ColonyProgramNames, as it does in Load and FromBytes.
const colony::Program& ProgramNamed(std::string_view name) {
  return name == colonyfix::kProgram.name ? colonyfix::kProgram : colony::kColonyProgram;
}

}  // namespace

// Makes one column of each statistics field. With seeds, which must run parallel to the rows, a
// seed column comes first and "tick" is not handed to Make, since rows of different runs can share
// a tick.
py::object StatsFrame(const std::vector<colony::TickRow>& rows,
                      const std::vector<std::uint64_t>* seeds) {
  Frame frame;
  // Seeds go in as unsigned values because they reach 2**64 - 1, which a signed 64-bit column
  // could not hold.
  if (seeds != nullptr)
    frame.Add("seed", ColumnOf(platform::FieldType::kUnsigned,
                               std::vector<platform::FieldValue>(seeds->begin(), seeds->end())));
  frame.Add<colony::TickRow>(colony::kStatsFields, rows);
  return frame.Make(seeds != nullptr ? "" : "tick");
}

// Converts the parameters first, then the seed, then the heap, so with several bad arguments the
// parameters' error is the one raised. The program goes along with the parameters because what is
// accepted depends on it.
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

// What a run keeps of its statistics: the rows of the ticks that are multiples of `every` (none
// when 0); automatic, it keeps every tick's until kAutoRows are kept and then thins them out.
struct Record {
  // The interval in force, which is not always the one asked for: Thin doubles it in an automatic
  // record. Tick tests it for 0 before dividing by it.
  long long every = 1;
  // Lets Tick call Thin. "auto" and "all" both start with an interval of 1, and only this flag
  // tells them apart.
  bool automatic = true;
  std::string given = "auto";  // as the caller named it: "auto", "all", "none" or K

  // About 80 MiB of rows.
  static constexpr std::size_t kAutoRows = std::size_t{1} << 20;

  // Gives back what the caller asked for, not what is in force: an automatic record thinned to
  // every 4th tick still answers "auto". Stats reports the interval itself. A number K comes back
  // as an int, taken from `every`, which stays K because only automatic records are thinned.
  py::object Value() const {
    if (given == "auto" || given == "all" || given == "none") return py::str(given);
    return py::int_(every);
  }
};

// Takes one of the three words or a whole number K. "none" becomes an interval of 0, "auto" and
// "all" an interval of 1, and K itself with thinning off. SetState uses it too, on what Value
// returned.
Record RecordOf(py::handle record) {
  Record r;
  if (py::isinstance<py::str>(record)) {
    std::string text;
    for (const char* name : {"auto", "all", "none"})
      if (record.equal(py::str(name))) text = name;
    // Still empty when the string matched none of the three words. A string of digits such as "5"
    // ends here as well, since strings never reach the number branch.
    if (text.empty())
      Raise(PyExc_ValueError, "record: 'auto', 'all', 'none' or a whole number of ticks, not " +
                                  py::repr(record).cast<std::string>());
    r.given = text;
    r.automatic = text == "auto";
    r.every = text == "none" ? 0 : 1;
    return r;
  }
  const std::string text = IntegerText(record, "record");
  long long every = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), every);
  // Catches a number too large for long long, which from_chars reports in ec, and anything below
  // 1. The number 0 is therefore refused, and "none" stays the only way to get an interval of 0.
  if (ec != std::errc() || end != text.data() + text.size() || every < 1)
    Raise(PyExc_ValueError,
          "record: every K-th tick needs a whole number K of 1 or more, not " + text);
  r.given = text;
  r.every = every;
  r.automatic = false;
  return r;
}

// A condition on the statistics row of a tick, which run_until looks at after each tick
// without the GIL.
class Condition {
 public:
  static constexpr const char* kName = "Condition";
  enum class Kind { kHuntersExtinct, kPreyExtinct, kAbove, kBelow };
  // The two extinction kinds never look at column and value, so these are passed as 0 for them.
  Condition(Kind kind, std::size_t column, double value, std::string text)
      : kind_(kind), column_(column), value_(value), text_(std::move(text)) {}

  // Builds an "above" or "below" condition and checks everything here, with the GIL, so that Holds
  // can later run without it and has no error to report. The column is kept as its index in
  // kStatsFields, which spares a search by name after each tick.
  static Condition Compare(Kind kind, py::handle column, py::handle value) {
    if (!py::isinstance<py::str>(column))
      Raise(PyExc_TypeError,
            "column: a str is needed, not " +
                std::string(py::str(py::type::handle_of(column).attr("__name__"))));
    const auto& columns = colony::kStatsFields;
    const auto* found = std::find_if(
        std::begin(columns), std::end(columns),
        [&](const auto& field) { return column.equal(py::str(std::string(field.name))); });
    if (found == std::end(columns))
      Raise(PyExc_ValueError,
            "column: no statistics column is named " + py::repr(column).cast<std::string>());
    // Python's bool is a subclass of int, so PyLong_Check alone would let True through as 1; the
    // bool test has to come as well.
    if (PyBool_Check(value.ptr()) || (!PyLong_Check(value.ptr()) && !PyFloat_Check(value.ptr())))
      Raise(PyExc_TypeError, "value: an int or a float is needed, not " +
                                 std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    const double v = value.cast<double>();
    // The text is made from the caller's own objects, so the repr shows the value as it was given,
    // 100 or 100.0, though both are compared as the same double.
    return {kind, static_cast<std::size_t>(found - std::begin(columns)), v,
            std::string(kind == Kind::kAbove ? "above" : "below") + "(" +
                py::repr(column).cast<std::string>() + ", " + py::repr(value).cast<std::string>() +
                ")"};
  }

  // Uses only the row and plain members, no Python object, which is what lets RunUntil call it
  // with the GIL released. Above and below are strict: above 100 holds at 101 but not at 100. A
  // NaN value makes both false for every row.
  bool Holds(const colony::TickRow& row) const {
    switch (kind_) {
      case Kind::kHuntersExtinct:
        return row.counts.hunters == 0;
      case Kind::kPreyExtinct:
        // The prey are three counts, and all of them must be 0: with no bugs and no slaves but one
        // cub left the sum is 1 and the condition does not hold.
        return row.counts.bugs + row.counts.cubs + row.counts.slaves == 0;
      case Kind::kAbove:
        return Number(row) > value_;
      case Kind::kBelow:
        return Number(row) < value_;
    }
    return false;
  }
  const std::string& text() const { return text_; }

  py::object State() const {
    // The kind is stored as its enumerator's number and the column as its index, so the order of
    // Kind and of kStatsFields is part of the pickle's format: reordering either would change the
    // meaning of conditions pickled before.
    return py::make_tuple(static_cast<int>(kind_), column_, value_, text_);
  }
  static Condition FromState(const py::object& state) {
    // Must equal the number of enumerators in Kind; with a new one left out of this count, its
    // conditions would pickle but not load.
    constexpr int kKinds = 4;
    if (!py::isinstance<py::tuple>(state) || py::len(state) != 4)
      Raise(PyExc_TypeError, "Condition.__setstate__: not the state of a Condition");
    const auto fields = py::reinterpret_borrow<py::tuple>(state);
    const int kind = py::cast<int>(fields[0]);
    const auto column = py::cast<std::size_t>(fields[1]);
    // The state comes from outside, so both numbers are checked before use: Number indexes
    // kStatsFields with the column unchecked, and Holds expects one of the four kinds.
    if (kind < 0 || kind >= kKinds || column >= std::size(colony::kStatsFields))
      Raise(PyExc_ValueError, "Condition.__setstate__: not the state of a Condition");
    return {static_cast<Kind>(kind), column, py::cast<double>(fields[2]),
            py::cast<std::string>(fields[3])};
  }

 private:
  // Brings a field of any type to a double for the comparison. A bool counts as 1 or 0, so
  // above('low_memory', 0) holds when the flag is set; a value of none of the four types counts as
  // 0. Integers beyond 2**53 may be rounded.
  double Number(const colony::TickRow& row) const {
    const platform::FieldValue v = colony::kStatsFields[column_].value(row);
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&v)) return static_cast<double>(*u);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return 0;
  }

  Kind kind_;
  std::size_t column_;
  double value_;
  std::string text_;
};

// The rows kept, as a pickle holds them: the values of each row in the order of RowValues,
// little-endian int64 each, never an image of the rows in memory.
constexpr std::size_t kRowValues = 12;

// Writes 12 values of 8 bytes, 96 bytes a row, the lowest byte first whatever the machine's own
// order. Tick 300, for example, is 0x12C and becomes the bytes 2C 01 and six zeros. The order of
// the list is the format: RowsOf takes the values back by position, so the two change together.
std::string RowBytes(const std::vector<colony::TickRow>& rows) {
  std::string bytes;
  bytes.reserve(rows.size() * kRowValues * 8);
  for (const colony::TickRow& r : rows) {
    const colony::World::TrueCounts& c = r.counts;
    for (std::int64_t v : {static_cast<std::int64_t>(r.tick), std::int64_t{r.year},
                           std::int64_t{r.day}, c.bugs, c.cubs, c.slaves, c.hunters, c.created,
                           c.kill_marks, static_cast<std::int64_t>(r.heap_free_units),
                           std::int64_t{r.low_memory}, std::int64_t{r.skipped_creations}}) {
      // Going through the unsigned type keeps a negative value's two's complement bits, which
      // RowsOf casts back to the same signed number.
      const auto word = static_cast<std::uint64_t>(v);
      for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<char>(word >> shift));
    }
  }
  return bytes;
}

// Reads back what RowBytes wrote. Only the length is checked, which must be a multiple of 96; no
// bytes at all give no rows.
std::vector<colony::TickRow> RowsOf(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kRowBytes = kRowValues * 8;
  if (bytes.size() % kRowBytes != 0)
    Raise(PyExc_ValueError, "Simulation.__setstate__: the rows are cut short");
  std::vector<colony::TickRow> rows(bytes.size() / kRowBytes);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::int64_t v[kRowValues];
    for (std::size_t i = 0; i < kRowValues; ++i) {
      std::uint64_t word = 0;
      // Starts with the highest byte, the last of the eight, and shifts it up as the lower ones
      // follow: 01 and then 2C give 0x12C, 300.
      for (int b = 7; b >= 0; --b) word = word << 8 | bytes[r * kRowBytes + i * 8 + b];
      v[i] = static_cast<std::int64_t>(word);
    }
    colony::TickRow& row = rows[r];
    row.tick = v[0];
    row.year = static_cast<std::int16_t>(v[1]);
    row.day = static_cast<std::int16_t>(v[2]);
    // Filled by position, so the values must stand in the order in which TrueCounts declares its
    // members: bugs, cubs, slaves, hunters, created, kill_marks.
    row.counts = {v[3], v[4], v[5], v[6], v[7], v[8]};
    row.heap_free_units = static_cast<std::size_t>(v[9]);
    row.low_memory = v[10] != 0;
    row.skipped_creations = static_cast<std::uint32_t>(v[11]);
  }
  return rows;
}

// Every individual as a DataFrame: the inspector's fields (its table's columns) with the point
// each stands on after its id, kind a categorical, indexed by the list that holds it and its
// place there.
py::object IndividualsFrame(const std::vector<colony::Individual>& all) {
  const auto n = static_cast<py::ssize_t>(all.size());
  py::array_t<std::int64_t> x(n), y(n), place(n);
  py::array_t<std::int8_t> list(n);
  std::int64_t* x_out = x.mutable_data();
  std::int64_t* y_out = y.mutable_data();
  std::int64_t* place_out = place.mutable_data();
  std::int8_t* list_out = list.mutable_data();
  // One running number for each list, so a place counts within its own list: two prey followed by
  // a hunter get the places 0, 1 and 0. This is the true place only while `all` holds each list's
  // members in list order.
  std::int64_t places[2] = {0, 0};
  for (py::ssize_t r = 0; r < n; ++r) {
    const colony::Individual& i = all[static_cast<std::size_t>(r)];
    x_out[r] = i.x;
    y_out[r] = i.y;
    // The code of the list, an index into the categories ("prey", "hunters") given to from_codes
    // below; every kind but "hunter" lives in the prey list.
    const int in = i.kind == "hunter" ? 1 : 0;
    list_out[r] = static_cast<std::int8_t>(in);
    place_out[r] = places[in]++;
  }
  Frame frame;
  frame.Add<colony::Individual>(colony::kIndividualFields, all);
  frame.Add("x", x);
  frame.Add("y", y);
  py::object table = frame.Make();
  // x and y were added last, so they are taken out of the list of names and put back at 2 and 3,
  // behind the first two columns. Indexing the table with the reordered list then gives a frame in
  // that order.
  py::list columns = table.attr("columns").attr("tolist")();
  columns.attr("remove")("x");
  columns.attr("remove")("y");
  columns.attr("insert")(2, "x");
  columns.attr("insert")(3, "y");
  table = table[columns];
  py::module_ pd = py::module_::import("pandas");
  // All four kinds are named as categories, so the column has the same type when a kind has died
  // out or the run is empty.
  table.attr("__setitem__")("kind", table["kind"].attr("astype")(pd.attr("CategoricalDtype")(
                                        py::make_tuple("bug", "cub", "slave", "hunter"))));
  table.attr("index") =
      pd.attr("MultiIndex")
          .attr("from_arrays")(
              py::make_tuple(pd.attr("Categorical")
                                 .attr("from_codes")(list, py::arg("categories") =
                                                               py::make_tuple("prey", "hunters")),
                             place),
              py::arg("names") = py::make_tuple("list", "place"));
  return table;
}

// A colony run held by Python: the simulation, the statistics rows it keeps of the ticks run
// here, and what it publishes of itself for other threads while a step runs.
class ColonyRun {
 public:
  static constexpr const char* kName = "Simulation";

  // `sim` must not be null. The initializers for start_parameters_ and resumed_tick_ read through
  // sim_, which works because sim_ is declared before them; members are initialized in the order
  // of declaration, so moving it below them would break this. Publish in the body gives LastRow a
  // row before any step has run.
  ColonyRun(const colony::Program& program, std::unique_ptr<colony::Simulation> sim,
            Record record = {})
      : program_(program),
        sim_(std::move(sim)),
        record_(std::move(record)),
        start_parameters_(sim_->setup().parameters),
        resumed_tick_(sim_->tick()) {
    Publish();
  }

  // The factory behind Python's constructor. The program and the record are checked before the
  // simulation is built, so a bad record is refused without starting a colony first.
  static std::unique_ptr<ColonyRun> Start(py::handle program, py::handle seed, py::handle params,
                                          py::handle heap_kib, py::handle record) {
    const colony::Program& p = ProgramOf(program);
    Record r = RecordOf(record);
    return std::make_unique<ColonyRun>(
        p, std::make_unique<colony::Simulation>(SetupOf(p, seed, params, heap_kib)), r);
  }

  // The path becomes a plain string before the loader is called, so the function handed to it
  // touches no Python object. Unlike FromBytes it notes the file, which Stats later reports as
  // resumed_from.
  static std::unique_ptr<ColonyRun> Load(py::handle path) {
    const std::string file = PathOf(path);
    const std::vector<std::string_view> names = ColonyProgramNames();
    return LoadReleased([&](const run::ReadPoll& poll) {
      std::string written_by;
      const std::vector<std::uint8_t> state = run::ReadCheckpoint(file, names, written_by, poll);
      auto run = Resumed(ProgramNamed(written_by), state, file, poll);
      run->resumed_from_ = file;
      return run;
    });
  }

  // Leaves resumed_from_ empty, as there is no file to name, while resumed_ is still set; Stats
  // then gives resumed_tick alone.
  static std::unique_ptr<ColonyRun> FromBytes(py::handle data) {
    const run::Checkpoint checkpoint =
        CheckpointOfBytes(data, ColonyProgramNames(), "colony or colonyfix");
    return Resumed(ProgramNamed(checkpoint.program), checkpoint.state, "the bytes");
  }

  py::bytes ToBytes() const {
    const std::vector<std::uint8_t> file = run::EncodeCheckpoint(program_.name, sim().Save());
    return {reinterpret_cast<const char*>(file.data()), file.size()};
  }

  // A run of its own that goes on as this one: the same state, rows and history.
  std::unique_ptr<ColonyRun> Copy() const {
    // Copies by saving and restoring in memory, so the copy shares nothing with this run's
    // simulation. The constructor takes the restored state for a fresh start and sets
    // start_parameters_ and resumed_tick_ from it; CopyRecordsOf must come after it to put this
    // run's history in their place.
    const std::vector<std::uint8_t> state = sim().Save();
    platform::StateReader in(state);
    auto copy = std::make_unique<ColonyRun>(
        program_, colony::Simulation::Restore(program_.rules, in), record_);
    copy->CopyRecordsOf(*this);
    return copy;
  }

  // The nine parts in the order SetState reads them: format, checkpoint, record as given, interval
  // in force, rows, resumed file or None, resumed tick, starting parameters, changes. A change in
  // their number or meaning needs a new kStateFormat, and SetState has to follow.
  py::object GetState() const {
    const py::bytes rows(RowBytes(rows_));
    py::list changes;
    for (const auto& [tick, p] : changes_) changes.append(py::make_tuple(tick, ParametersDict(p)));
    // The file name goes in as bytes, since a path need not be valid text. None means the run was
    // never resumed; empty bytes mean it was resumed, but not from a file.
    return py::make_tuple(kStateFormat, ToBytes(), record_.Value(), record_.every, rows,
                          resumed_ ? py::object(py::bytes(resumed_from_)) : py::object(py::none()),
                          resumed_tick_, ParametersDict(start_parameters_), changes);
  }

  static std::unique_ptr<ColonyRun> SetState(py::handle state) {
    constexpr std::size_t kFields = 9;
    // The length is tested before the format is read from the first element, so an empty or
    // foreign tuple gives the TypeError and not an index error.
    if (!py::isinstance<py::tuple>(state) || py::len(state) != kFields ||
        !py::int_(kStateFormat).equal(py::reinterpret_borrow<py::tuple>(state)[0]))
      Raise(PyExc_TypeError, "Simulation.__setstate__: not the state of a Simulation");
    const auto fields = py::reinterpret_borrow<py::tuple>(state);
    // FromBytes treats the state as a resumed checkpoint: it sets resumed_, and takes the tick and
    // parameters of now for those of the start. The assignments below overwrite all of this with
    // what the pickled run had.
    auto run = FromBytes(fields[1]);
    run->record_ = RecordOf(fields[2]);
    // RecordOf starts an automatic record at 1 again, but the pickled run may have been thinned,
    // say to 4. Without the stored interval the run would go on keeping every tick behind rows
    // that are four ticks apart.
    run->record_.every = StepCount(fields[3], "record");
    const std::vector<std::uint8_t> rows = BytesOf(fields[4], "rows");
    run->rows_ = RowsOf(rows);
    run->resumed_ = !fields[5].is_none();
    if (run->resumed_) {
      const std::vector<std::uint8_t> from = BytesOf(fields[5], "resumed_from");
      run->resumed_from_.assign(from.begin(), from.end());
    }
    run->resumed_tick_ = StepCount(fields[6], "resumed_tick");
    // Read by colony's rules whatever the run's program: a pickle always names the parameters, and
    // colonyfix refuses any that are given.
    run->start_parameters_ = ParametersOf(colony::kColonyProgram, fields[7]);
    for (py::handle change : fields[8]) {
      const auto pair = change.cast<py::tuple>();
      run->changes_.emplace_back(StepCount(pair[0], "tick"),
                                 ParametersOf(colony::kColonyProgram, pair[1]));
    }
    return run;
  }

  // The counts are checked before the session is opened, so a bad argument leaves the run as it
  // was. The function given to the session always returns true, so a tick itself never ends the
  // step; stop, the callback or an interrupt does.
  void Step(py::handle self, py::handle n, py::handle callback, py::handle every) {
    const long long ticks = StepCount(n, "n");
    const long long call_every = CallbackEvery(callback, every);
    StepSession session(control_, self);
    session.Run(ticks, callback, call_every, [this] {
      Tick();
      return true;
    });
  }

  // Works in two ways. A Condition is tested within the tick function, without the GIL; any other
  // callable is wrapped as a callback that is called after each tick. `met` starts false and is
  // set only by a test after a tick, so max_ticks of 0 gives False without asking the predicate.
  bool RunUntil(py::handle self, py::handle predicate, py::handle max_ticks, py::handle callback,
                py::handle every) {
    const long long ticks = StepCount(max_ticks, "max_ticks");
    const long long call_every = CallbackEvery(callback, every);
    bool met = false;
    if (py::isinstance<Condition>(predicate)) {
      // Copied out while the GIL is held, so the tick function needs no Python object and does not
      // depend on the caller's one staying alive.
      const Condition condition = predicate.cast<Condition>();
      StepSession session(control_, self);
      session.Run(ticks, callback, call_every, [&] {
        Tick();
        // Reads the simulation's own row, not the published copy, and needs no lock: this is the
        // thread that has just made the tick.
        met = condition.Holds(sim_->row());
        return !met;
      });
      return met;
    }
    if (PyCallable_Check(predicate.ptr()) == 0)
      Raise(PyExc_TypeError,
            "predicate: a callable, or a condition such as "
            "colonysim.hunters_extinct, is needed, not " +
                std::string(py::str(py::type::handle_of(predicate).attr("__name__"))));
    // A Python predicate is asked with the GIL after each tick, as a callback is.
    py::object user = py::reinterpret_borrow<py::object>(callback);
    // The session calls `ask` after every tick, so the caller's own interval has to be counted
    // here: with every=3 the user's callback runs after ticks 3, 6 and so on of this call.
    long long since = 0;
    // Asks the predicate first. When it holds, the result false ends the step and the user's
    // callback is not called for that tick. It captures locals by reference, which works because
    // the session runs to its end within this method.
    py::cpp_function ask([&](py::handle run) -> bool {
      // PyObject_IsTrue returns -1 when the truth test itself raises, as a NumPy array of several
      // elements does; that exception is passed on and not taken for a yes.
      const int holds = PyObject_IsTrue(predicate(run).ptr());
      if (holds < 0) throw py::error_already_set();
      met = holds == 1;
      if (met) return false;
      if (!user.is_none() && ++since == call_every) {
        since = 0;
        // Only the object False stops the run: a callback that returns None or 0 lets it go on.
        return !user(run).is(py::bool_(false));
      }
      return true;
    });
    StepSession session(control_, self);
    session.Run(ticks, ask, 1, [this] {
      Tick();
      return true;
    });
    return met;
  }

  // Only sets a flag and touches nothing of the simulation, so it can be called while another
  // thread steps. The tick under way is still finished.
  void Stop() { control_.stop = true; }

  // Merges the given names over the parameters in force and checks the full set before it changes
  // anything, so a bad value leaves the run and its history untouched. It needs an idle run, where
  // readers ask only for a readable one.
  void SetParams(py::handle params, const py::kwargs& named) {
    control_.CheckIdle();
    if (!params.is_none() && !named.empty())
      Raise(PyExc_TypeError, "set_params: give the parameters as a dict or by name, not both");
    py::dict merged = ParametersDict(sim_->setup().parameters);
    py::handle given = params.is_none() ? py::handle(named) : params;
    if (!py::hasattr(given, "keys"))
      Raise(PyExc_TypeError, "set_params: a dict of parameters by name is needed, not " +
                                 std::string(py::str(py::type::handle_of(given).attr("__name__"))));
    for (py::handle key : given.attr("keys")()) merged[key] = given[key];
    const colony::Parameters p = ParametersOf(program_, merged);
    sim_->SetParameters(p);
    // A change set earlier at the same tick has had no tick run with it, so the new one replaces
    // it. Two calls at tick 10 leave a single entry for tick 11, holding the second call's values,
    // into which the first call's were already merged.
    if (!changes_.empty() && changes_.back().first == sim_->tick() + 1) changes_.pop_back();
    changes_.emplace_back(sim_->tick() + 1, p);
  }

  // While a step runs, another thread is changing the simulation, so the atomic copy is read in
  // its place. It moves on only at the end of a tick and never shows one half done.
  long long tick() const {
    return control_.state == RunState::kStepping ? published_tick_.load() : sim_->tick();
  }
  std::uint64_t seed() const { return sim_->setup().seed; }
  std::string_view program() const { return program_.name; }
  py::dict params() const {
    // Outside a running tick the simulation itself is read, so values from set_params show at
    // once; the published set is renewed only by Publish, after a tick.
    if (control_.state != RunState::kStepping) return ParametersDict(sim_->setup().parameters);
    std::lock_guard lock(published_mutex_);
    return ParametersDict(published_parameters_);
  }
  std::size_t heap_kib() const { return sim_->setup().heap_bytes / 1024; }
  py::object record() const { return record_.Value(); }

  // The statistics row of the last whole tick, from any thread.
  colony::TickRow LastRow() const {
    // Returns a copy made under the lock, so its tick and counts belong together even when Publish
    // is called at the same moment.
    std::lock_guard lock(published_mutex_);
    return published_;
  }

  py::dict Counts() const { return DictOf<colony::TickRow>(colony::kStatsFields, LastRow()); }

  // Returns the kept rows with start <= tick < stop and, in attrs, what describes the run. With
  // rows of ticks 2, 4, 6 and 8 kept, start=3 and stop=7 give 4 and 6: each bound moves up to the
  // first row at or after it.
  py::object Stats(py::handle start, py::handle stop) const {
    control_.CheckReadable();
    const auto bound = [](py::handle value, const char* what, long long none) {
      if (value.is_none()) return none;
      const std::string text = IntegerText(value, what);
      long long tick = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), tick);
      // A Python int can be of any size; one beyond long long is clamped to the end it lies
      // towards, so stop=10**30 means no upper bound and is not an error.
      if (ec == std::errc::result_out_of_range)
        return text.starts_with('-') ? LLONG_MIN : LLONG_MAX;
      return tick;
    };
    const long long first = bound(start, "start", LLONG_MIN);
    const long long last = bound(stop, "stop", LLONG_MAX);
    const auto at = [this](long long tick) {
      // A binary search, which needs rows_ in rising order of tick. Tick appends in that order and
      // Thin keeps it, and anything else that fills rows_ must do the same.
      return std::lower_bound(rows_.begin(), rows_.end(), tick,
                              [](const colony::TickRow& row, long long t) { return row.tick < t; });
    };
    const auto from = at(first);
    // With stop at or before start the range is made empty here. For start=10 and stop=5 the
    // search for 5 could land before `from`, and a vector cannot be built from a reversed range.
    const auto to = last <= first ? from : at(last);
    // The whole record, the usual call, is passed as it is; only a true part is copied, which
    // matters with up to a million rows.
    py::object frame = from == rows_.begin() && to == rows_.end()
                           ? StatsFrame(rows_)
                           : StatsFrame(std::vector<colony::TickRow>(from, to));
    const colony::Setup& setup = sim_->setup();
    py::dict attrs;
    attrs["program"] = std::string(program_.name);
    attrs["version"] = std::string(run::Version());
    attrs["seed"] = setup.seed;
    // The parameters the run began with, or was resumed with, not those in force: together with
    // parameter_changes they tell which values each tick ran with.
    attrs["parameters"] = ParametersDict(start_parameters_);
    attrs["heap_kib"] = setup.heap_bytes / 1024;
    if (resumed_) {
      if (!resumed_from_.empty())
        attrs["resumed_from"] =
            py::module_::import("os").attr("fsdecode")(py::bytes(resumed_from_));
      attrs["resumed_tick"] = resumed_tick_;
    }
    // As the file the frame is every tick's rows of: only a frame that keeps fewer says so.
    if (record_.every != 1)
      attrs["record"] =
          record_.every == 0 ? py::object(py::str("none")) : py::object(py::int_(record_.every));
    if (!changes_.empty()) {
      py::list changes;
      for (const auto& [tick, p] : changes_) {
        py::dict change;
        change["tick"] = tick;
        change["parameters"] = ParametersDict(p);
        changes.append(change);
      }
      attrs["parameter_changes"] = changes;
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
    const colony::Simulation& s = sim();
    return InspectedAt<colony::Individual>(
        x, y, colony::kIndividualFields,
        [&](int column, int row) { return colony::IndividualsAt(s.world(), column, row); });
  }

  py::object Individuals() const { return IndividualsFrame(colony::AllIndividuals(sim().world())); }

  // Takes the state into memory first, with the GIL held, and releases the GIL only for the
  // writing, so the file holds one whole state whatever other threads do meanwhile.
  void Save(py::handle path) {
    const std::string file = PathOf(path);
    // Also from a step's callback: the step waits for it. Meanwhile other threads read the run
    // as they read a run being stepped.
    control_.CheckReadable();
    const std::vector<std::uint8_t> state = sim_->Save();
    std::string error;
    bool written = false;
    const RunState before = control_.state;
    // Set before the GIL is released. Other threads then find the run as if it were stepping: they
    // get the published values and cannot start a step or change the parameters during the write.
    control_.state = RunState::kStepping;
    {
      WithoutGil released;
      written = run::WriteCheckpoint(file, program_.name, state, error);
    }
    // Puts back the state found on entry, which within a callback is not the idle one. This comes
    // before the error is raised, so a failed write leaves the run usable.
    control_.state = before;
    if (!written) Raise(PyExc_OSError, error);
  }

  // Takes the tick and the counts from one copy of the published row, so they match each other
  // even while a step runs.
  std::string Repr() const {
    const colony::TickRow row = LastRow();
    return "<colonysim.Simulation " + std::string(program_.name) + ", seed " +
           std::to_string(sim_->setup().seed) + ", tick " + std::to_string(row.tick) +
           (control_.state == RunState::kStepping ? " (stepping)" : "") + ": bugs " +
           std::to_string(row.counts.bugs) + ", cubs " + std::to_string(row.counts.cubs) +
           ", slaves " + std::to_string(row.counts.slaves) + ", hunters " +
           std::to_string(row.counts.hunters) + ">";
  }

 private:
  // The first element of the pickled tuple; SetState refuses any other number.
  static constexpr int kStateFormat = 1;

  // The common end of Load and FromBytes. The constructor has already taken resumed_tick_ and
  // start_parameters_ from the restored simulation, so only the flag is left to set; Load adds the
  // file name.
  static std::unique_ptr<ColonyRun> Resumed(const colony::Program& program,
                                            const std::vector<std::uint8_t>& state,
                                            const std::string& source, run::ReadPoll poll = {}) {
    auto run = std::make_unique<ColonyRun>(program, run::RestoreCheckpoint(
                                                        state, source,
                                                        [&](platform::StateReader& in) {
                                                          return colony::Simulation::Restore(
                                                              program.rules, in);
                                                        },
                                                        std::move(poll)));
    run->resumed_ = true;
    return run;
  }

  // Carries over all that the simulation's state does not hold. control_ is left out, so a copy
  // made in a callback does not take over the step of its original. A new member of this kind
  // belongs here and in GetState and SetState.
  void CopyRecordsOf(const ColonyRun& other) {
    rows_ = other.rows_;
    record_ = other.record_;
    resumed_ = other.resumed_;
    resumed_from_ = other.resumed_from_;
    resumed_tick_ = other.resumed_tick_;
    start_parameters_ = other.start_parameters_;
    changes_ = other.changes_;
  }

  // Without the GIL, on the stepping thread.
  void Tick() {
    sim_->Step(1);
    const colony::TickRow& row = sim_->row();
    // The test for 0 comes first because 0 means keep nothing and the remainder by 0 is undefined.
    // The test goes by the run's own tick, not by ticks since the resume: with K of 10, a run
    // resumed at tick 25 first keeps tick 30.
    if (record_.every != 0 && row.tick % record_.every == 0) {
      rows_.push_back(row);
      if (record_.automatic && rows_.size() >= Record::kAutoRows) Thin();
    }
    // Comes last, so the tick is announced to other threads only when its row has been kept.
    Publish();
  }

  // Keeps every other row kept: those of the ticks that are multiples of twice the interval.
  void Thin() {
    // From tick 1 on, the first thinning comes at tick 1,048,576: the interval becomes 2 and
    // 524,288 rows stay. The next comes at tick 2,097,152, when as many again have been added, and
    // the interval becomes 4.
    record_.every *= 2;
    const long long every = record_.every;
    // The rows left are just those Tick would have kept under the new interval, so old and new
    // rows stay evenly spaced. Their order is unchanged, as the search in Stats needs.
    std::erase_if(rows_, [every](const colony::TickRow& row) { return row.tick % every != 0; });
  }

  // Copies what other threads may ask for during a step. The simulation is read by the thread that
  // steps it, so only the copies need the lock; the tick is also stored as an atomic, which tick()
  // reads without the lock.
  void Publish() {
    const colony::TickRow row = sim_->row();
    std::lock_guard lock(published_mutex_);
    published_ = row;
    published_parameters_ = sim_->setup().parameters;
    published_tick_.store(sim_->tick());
  }

  // The way to the simulation for methods that only read it: the check throws when the run cannot
  // be read now. Code that uses sim_ directly has to make its own check or be on the stepping
  // thread.
  const colony::Simulation& sim() const {
    control_.CheckReadable();
    return *sim_;
  }

  // A reference, so the program must outlive the run; the ones used here are the two program
  // constants.
  const colony::Program& program_;
  std::unique_ptr<colony::Simulation> sim_;
  std::vector<colony::TickRow> rows_;  // the ticks kept of resumed_tick_ + 1, ...
  Record record_;
  // Not touched by SetParams, which records its values in changes_ instead.
  colony::Parameters start_parameters_;
  // The parameters set while it ran: the first tick that ran with them, and them.
  std::vector<std::pair<long long, colony::Parameters>> changes_;
  // Kept apart from resumed_from_, because a run resumed from bytes has no file name and yet
  // reports its resumed tick.
  bool resumed_ = false;
  std::string resumed_from_;  // the checkpoint file it was loaded from
  long long resumed_tick_;
  StepControl control_;
  // Guards published_ and published_parameters_. It is mutable because const readers such as
  // LastRow have to lock it.
  mutable std::mutex published_mutex_;
  colony::TickRow published_;
  colony::Parameters published_parameters_;
  std::atomic<long long> published_tick_{0};
};

// The first line and the "--" below it are the form in which CPython finds a signature at the head
// of a docstring, so its defaults must match those bound in BindColony. The 1,048,576 rows named
// in the text are Record::kAutoRows, 1 << 20.
constexpr const char* kSimulationDoc =
    R"(Simulation(program='colony', seed=None, params=None, heap_kib=None, record='auto')
--

One run of a colony program, started at once (the panel, 60 slaves and 60 hunters).

The run is the program's headless run: stepped tick by tick, its counts, statistics, summary,
screen and checkpoints are those the program gives for the same seed, parameters and heap.
Runs can be pickled (protocol 2 and later), copied with copy.copy or copy.deepcopy (each copy
a run of its own that goes on exactly as the original) and sent to other processes.

Parameters
----------
program : {'colony', 'colonyfix'}
    colonyfix has its parameters fixed and three rules changed.
seed : int, optional
    The random generator's seed, 0 to 2**64 - 1, as --seed; None draws one from the clock
    (read it back as ``seed``).
params : dict or sequence of int, optional
    The eleven life parameters by name (BugLifeSpan, CubLifeSpan, SlaveLifeSpan,
    HunterLifeSpan, SlaveMatureAge, HunterMatureAge, SlaveGestation, HunterGestation,
    SlaveLitter, HunterLitter, HunterSightRange; names not given keep the shipped values), in
    a dict or a mapping such as a DataFrame's row, or a sequence of all eleven in that order.
    Each is taken as the parameter file takes it: any 32-bit integer, its low 16 bits kept.
    colonyfix refuses any. None: the shipped values.
heap_kib : int, optional
    The heap in KiB, 1 to 65536, as --heap-kib; None: the program's own (768).
record : {'auto', 'all', 'none'} or int
    The statistics rows kept for `stats`: 'all' every tick's (about 80 bytes a tick), 'none'
    none, K the rows of the ticks that are multiples of K. 'auto' keeps every tick's until
    1,048,576 rows (about 80 MiB) are kept, then only every other one of those, the rows of
    the ticks that are multiples of 2, then of 4, and so on: ``stats().attrs['record']`` says
    which K (it is absent while every tick's row is kept).

Raises
------
ValueError
    For a value the program refuses.
TypeError
    For a value of the wrong type.
HeapOverflow
    When the heap cannot hold the start-up colony (exit_code 203).)";

// The defaults in the first line, n=1 and every=1, are written a second time in BindColony, and
// the two must agree.
constexpr const char* kStepDoc = R"(step(self, /, n=1, callback=None, every=1)
--

Run n more ticks.

The GIL is released meanwhile, so other Python threads run; until the step is done the run's
other methods refuse (RuntimeError) rather than wait, but ``tick``, ``counts()``, ``params``,
``repr()`` and ``stop()`` answer from any thread (the last whole tick's values).

The step ends early, after a whole tick, with every tick done kept: when ``stop()`` is called
(from any thread, or a signal handler); when the callback returns False; on Ctrl-C. On the main
thread Ctrl-C runs Python's SIGINT handler between ticks (the default raises
KeyboardInterrupt); on any other thread, while Python's default handler is in place, the step
raises KeyboardInterrupt in its own thread (under a handler of the program's own the step goes
on: the handler may call ``stop()``). At the interpreter's exit a step still running on a
daemon thread stops for good, without ending the process abnormally.

Parameters
----------
n : int
    The ticks to run, 0 to 2**62 (a count that can finish).
callback : callable, optional
    Called as ``callback(sim)`` with the GIL after every `every` ticks (for a progress bar, a
    checkpoint, or to stop); the run may be read, saved and copied there, not changed.
    Returning False ends the step; an exception it raises ends the step and is raised by it.
every : int
    Ticks between two calls of the callback, 1 or more.

Raises
------
ValueError
    For a count out of range.
TypeError
    For a value of the wrong type.
RuntimeError
    When the run is being stepped already, or is in a step's callback.)";

// Neither predicate nor max_ticks has a default, here or in the binding, so a caller must always
// bound a run whose condition may never hold.
constexpr const char* kRunUntilDoc =
    R"(run_until(self, /, predicate, max_ticks, callback=None, every=1)
--

Step until a condition holds after a tick, or max_ticks ticks have run.

Parameters
----------
predicate : Condition or callable
    One of the module's conditions (``hunters_extinct``, ``prey_extinct``,
    ``above(column, value)``, ``below(column, value)``), looked at after every tick without
    the GIL; or any callable, called as ``predicate(sim)`` with the GIL after every tick, its
    result taken by its truth.
max_ticks : int
    The most ticks to run, 0 to 2**62.
callback, every
    As for `step`.

Returns
-------
bool
    True when the condition held (the run stands at the first tick it held after), False
    when the ticks ran out or the step was stopped.)";

}  // namespace

void BindColony(py::module_& m) {
  py::class_<Condition>(m, "Condition", R"(A condition on a tick's statistics row, for run_until.

Made by the module's ``hunters_extinct`` and ``prey_extinct`` and by ``above`` and ``below``;
called with a Simulation, it says whether the condition holds for its last tick.)")
      .def(
          "__call__",
          [](py::handle self, py::handle sim) {
            // LastRow reads the published copy, so a condition can be asked about a run that
            // another thread is stepping.
            return Held<Condition>(self).Holds(Held<ColonyRun>(sim).LastRow());
          },
          py::arg("sim"), R"(__call__(self, /, sim)
--

Whether the condition holds for the last tick of sim, a Simulation.)")
      .def("__repr__", [](py::handle self) { return "colonysim." + Held<Condition>(self).text(); })
      // A condition is a value: copies are itself, and it pickles as what it is made of.
      .def(py::pickle([](py::handle self) -> py::object { return Held<Condition>(self).State(); },
                      [](const py::object& state) { return Condition::FromState(state); }))
      .def("__reduce_ex__", &ReduceEx, py::arg("protocol"))
      .def("__copy__", [](py::object self) { return self; })
      .def(
          "__deepcopy__", [](py::object self, py::handle) { return self; }, py::arg("memo"));
  // Assigning a C++ object to a module attribute converts it to Python, which needs its class
  // registered, so this has to follow the class_ above.
  m.attr("hunters_extinct") = Condition(Condition::Kind::kHuntersExtinct, 0, 0, "hunters_extinct");
  m.attr("prey_extinct") = Condition(Condition::Kind::kPreyExtinct, 0, 0, "prey_extinct");
  m.def(
      "above",
      [](py::handle column, py::handle value) {
        return Condition::Compare(Condition::Kind::kAbove, column, value);
      },
      py::arg("column"), py::arg("value"), R"(above(column, value)
--

The condition that a statistics column (such as 'bugs') is above value after a tick.

Parameters
----------
column : str
    One of the statistics columns (``stats().columns``).
value : int or float

Returns
-------
Condition)");
  m.def(
      "below",
      [](py::handle column, py::handle value) {
        return Condition::Compare(Condition::Kind::kBelow, column, value);
      },
      py::arg("column"), py::arg("value"), R"(below(column, value)
--

The condition that a statistics column (such as 'hunters') is below value after a tick.

Parameters
----------
column : str
    One of the statistics columns (``stats().columns``).
value : int or float

Returns
-------
Condition)");

  py::class_<ColonyRun> cls(m, "Simulation", kSimulationDoc);
  cls.def(py::init(&ColonyRun::Start), py::arg("program") = "colony", py::arg("seed") = py::none(),
          py::arg("params") = py::none(), py::arg("heap_kib") = py::none(),
          py::arg("record") = "auto",
          "__init__(self, /, program='colony', seed=None, params=None, heap_kib=None, "
          "record='auto')\n--\n\nStart a run: see Simulation.")
      .def(
          "step",
          [](py::handle self, py::handle n, py::handle callback, py::handle every) {
            // self is taken as a handle and passed on beside the C++ object, so the callback
            // receives the very Python object the caller stepped and not a new wrapper.
            Held<ColonyRun>(self).Step(self, n, callback, every);
          },
          py::arg("n") = 1, py::arg("callback") = py::none(), py::arg("every") = 1, kStepDoc)
      .def(
          "run_until",
          [](py::handle self, py::handle predicate, py::handle max_ticks, py::handle callback,
             py::handle every) {
            return Held<ColonyRun>(self).RunUntil(self, predicate, max_ticks, callback, every);
          },
          py::arg("predicate"), py::arg("max_ticks"), py::arg("callback") = py::none(),
          py::arg("every") = 1, kRunUntilDoc)
      .def("stop", Checked(&ColonyRun::Stop), R"(stop(self, /)
--

End the step under way after its tick; nothing when no step runs.

Safe from any thread and from a signal handler: the step returns normally, every tick done
kept.)")
      .def(
          "set_params",
          [](py::handle self, py::handle params, const py::kwargs& named) {
            // The dict and the keywords arrive separately, and SetParams refuses the call when
            // both are given. With neither, params is None and the empty keywords are merged,
            // which changes no value.
            Held<ColonyRun>(self).SetParams(params, named);
          },
          py::arg("params") = py::none(), R"(set_params(self, params=None, /, **named)
--

Change the life parameters from the next tick on.

The parameters not given keep their values. Individuals already made keep the spans they were
made with. The change is kept: ``stats().attrs['parameter_changes']`` lists each with the first
tick that ran with it, ``params`` gives the values in force, and a checkpoint (``save``,
``to_bytes``, a pickle) holds them, so that a run resumed from it goes on with them.

Parameters
----------
params : dict, optional
    Parameters by name, as for Simulation.
**named : int
    The same by keyword (``sim.set_params(HunterSightRange=20)``).

Raises
------
ValueError
    For a name that is no parameter, a value the parameter file would refuse, or any
    parameter of colonyfix (whose are fixed).
TypeError
    For a value of the wrong type.)")
      .def_property_readonly("tick", Checked(&ColonyRun::tick),
                             "int: Ticks run since the start-up; read from any thread.")
      .def_property_readonly("seed", Checked(&ColonyRun::seed),
                             "int: The run's seed (drawn or given).")
      .def_property_readonly("program", Checked(&ColonyRun::program),
                             "str: 'colony' or 'colonyfix'.")
      .def_property_readonly("params", Checked(&ColonyRun::params),
                             "dict: The eleven parameters in force, by name in the file's order.")
      .def_property_readonly("heap_kib", Checked(&ColonyRun::heap_kib),
                             "int: The run's heap in KiB.")
      .def_property_readonly("record", Checked(&ColonyRun::record),
                             "str or int: What the run keeps of its statistics, as given.")
      .def("counts", Checked(&ColonyRun::Counts), R"(counts(self, /)
--

The statistics row of the last tick; read from any thread, also while a step runs.

Returns
-------
dict
    tick, year, day, the true live counts bugs, cubs, slaves, hunters and total_alive,
    created, kill_marks, heap_free_units, low_memory, skipped_creations. At tick 0, after the
    start-up, the live counts are 0 until the first tick's census, and created is 120.)")
      .def("stats", Checked(&ColonyRun::Stats), py::arg("start") = py::none(),
           py::arg("stop") = py::none(), R"(stats(self, /, start=None, stop=None)
--

The statistics rows kept of the ticks run so far, those of ticks start <= tick < stop.

Parameters
----------
start, stop : int, optional
    Tick bounds, as range(start, stop); None: from the first, to the last.

Returns
-------
pandas.DataFrame
    One row per tick kept (see `record`; tick 1 on, after a resume the ticks after the
    checkpoint's), with the columns and values of the --stats file of the same run. attrs
    holds what the file's "#" lines say (program, version, seed, parameters, heap_kib, and
    after a resume resumed_tick, with resumed_from when it came from a file), record ('none'
    or K, when the rows are not every tick's) and, after set_params, parameter_changes.)")
      .def("summary", Checked(&ColonyRun::Summary), R"(summary(self, /)
--

The --summary row of the run so far.

Returns
-------
dict
    seed, ticks, the four live counts, each kind's peak and the first tick it was reached, the
    tick each kind died out (None when it has not), created, skipped_creations.)")
      .def("screen", Checked(&ColonyRun::Screen), R"(screen(self, /)
--

A copy of the screen.

Returns
-------
numpy.ndarray
    uint8 palette indices, shape (480, 640), row y, column x; PALETTE gives their colours.)")
      .def("to_png", Checked(&ColonyRun::ToPng), py::arg("path"),
           Doc(R"(to_png(self, /, path)
--

Write the screen as the indexed PNG --snapshot writes (renamed into place when complete).)",
               {kPathParameter, kCannotBeWritten})
               .c_str())
      .def("inspect", Checked(&ColonyRun::Inspect), py::arg("x"), py::arg("y"),
           Doc(R"(inspect(self, /, x, y)
--

The individuals standing at column x, row y.)",
               {kPointParameters, R"(Returns
-------
list of dict
    The prey's newest first, then the hunters' (young share their parent's point until they
    first step): the inspector's fields kind ('bug', 'cub', 'slave', 'hunter'), id, age,
    life_span, mature_age, gestation_count, gestation, mated, fed, target ({'x', 'y'}) and
    home (a bug's {'x', 'y'}, else None).

Raises
------
ValueError
    For a point off the screen (x from 0 to 639, y from 0 to 479), as --inspect refuses it.)"})
               .c_str())
      .def("individuals", Checked(&ColonyRun::Individuals), R"(individuals(self, /)
--

Every individual of the run, in the order the run steps them.

Returns
-------
pandas.DataFrame
    One row per individual, indexed by (list, place): the list that holds it ('prey' or
    'hunters') and its place there, newest first. The columns are inspect's fields: kind (a
    categorical of 'bug', 'cub', 'slave', 'hunter'), id, x, y, age, life_span, mature_age,
    gestation_count, gestation, mated, fed (bool), target_x, target_y and home_x, home_y
    (nullable Int64, missing but for bugs).)")
      .def("save", Checked(&ColonyRun::Save), py::arg("path"),
           Doc(R"(save(self, /, path)
--

Write the run's whole state as the checkpoint file --checkpoint writes.

--resume and Simulation.load go on from it.)",
               {kPathParameter, R"(Raises
------
OSError
    When it cannot be written (an old file is left as it was).)"})
               .c_str())
      .def_static("load", &ColonyRun::Load, py::arg("path"),
                  Doc(R"(load(path)
--

The run checkpointed in path (by save or a program's --checkpoint, colony or colonyfix).

Its next ticks are those the saved run would have run.)",
                      {kPathParameter, R"(Raises
------
CheckpointError
    With the program's message and exit_code (66: cannot be read, 65: not a colony
    checkpoint).)"})
                      .c_str())
      .def("to_bytes", Checked(&ColonyRun::ToBytes),
           Doc(R"(to_bytes(self, /)
--

The bytes of the checkpoint file save writes: the run's whole state, in memory.)",
               {kBytesReturned})
               .c_str())
      .def_static("from_bytes", &ColonyRun::FromBytes, py::arg("data"),
                  Doc(R"(from_bytes(data)
--

The run whose checkpoint file's bytes are data (to_bytes, or a file's contents).)",
                      {kDataParameter, R"(Raises
------
CheckpointError
    When data is not a colony or colonyfix checkpoint this build can read (exit_code 65).
TypeError
    When data is not bytes-like.)"})
                      .c_str());
  BindValue(cls).def("__repr__", Checked(&ColonyRun::Repr));
}

}  // namespace colonysim
