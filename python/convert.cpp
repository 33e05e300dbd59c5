/*
 * Turns Python arguments into the programs' own values, and the programs' failures into Python
 * exceptions. Integers first become decimal text in IntegerText; that text then goes to a
 * command-line flag's own take function, the parameter reader or from_chars, so no value is
 * narrowed before it is checked. A failure takes two steps: SetError or SetHaltError leaves an
 * exception pending in the interpreter, then Raise or RaiseHalt throws py::error_already_set to
 * carry it out. Code here that touches Python objects needs the GIL held; SignalPending takes it
 * for itself.
 */
#include "python/convert.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "colony/run.h"
#include "colonyfix/rules.h"
#include "platform/io_error.h"
#include "platform/random.h"
#include "platform/tokens.h"
#include "run/checkpoint_file.h"
#include "run/png.h"

namespace colonysim {

namespace {

// A class of the module by name: the module holds its exception classes, so nothing here
// keeps a Python object past the interpreter.
py::object ModuleClass(const char* name) {
  return py::module_::import("colonysim").attr(name);
}

std::string TypeName(py::handle value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

// The value as a message shows it: its repr, cut short when long.
std::string Shown(py::handle value) {
  constexpr std::size_t kMost = 60;
  std::string text = py::repr(value);
  // The cut counts UTF-8 bytes, not characters, so it may split one; SetError's backslashreplace
  // then shows the stray bytes as escapes.
  if (text.size() > kMost) text = text.substr(0, kMost) + "...";
  return text;
}

const run::FlagSpec& SpecOf(run::Flag flag) {
  // The enum value is the index, so the table must stay in the order of run::Flag.
  return run::Flags()[static_cast<std::size_t>(flag)];
}

}  // namespace

void SetError(py::handle type, const std::string& message, int exit_code) {
  // File names, and what a damaged file says it is, need not be UTF-8.
  auto text = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
      message.data(), static_cast<py::ssize_t>(message.size()), "backslashreplace"));
  if (!text) throw py::error_already_set();
  // The exception is made as an object, not set from type and text, so that exit_code can be
  // attached before it is pending.
  py::object error = type(text);
  // A negative code, the default, means no attribute at all; code 0 would be stored.
  if (exit_code >= 0) error.attr("exit_code") = exit_code;
  PyErr_SetObject(type.ptr(), error.ptr());
}

void Raise(py::handle type, const std::string& message, int exit_code) {
  SetError(type, message, exit_code);
  // The constructor of error_already_set fetches the pending error, so SetError has to come first.
  throw py::error_already_set();
}

void SetHaltError(const platform::Halt& halt) {
  const int code = halt.Code();
  py::handle type = PyExc_RuntimeError;
  // Holds the reference ModuleClass returns: type is a bare handle and owns nothing, so the class
  // has to be kept here until SetError has used it.
  py::object own;
  if (code == platform::kHeapOverflowExit) {
    type = own = ModuleClass("HeapOverflow");
  } else if (code == run::kBadCheckpointExit || code == run::kNoCheckpointExit) {
    type = own = ModuleClass("CheckpointError");
  } else if (code == platform::kInvalidNumericFormat) {
    type = PyExc_ValueError;
  }
  SetError(type, halt.Report(), code);
}

void RaiseHalt(const platform::Halt& halt) {
  SetHaltError(halt);
  throw py::error_already_set();
}

std::string IntegerText(py::handle value, std::string_view what) {
  // A bool is an integer to Python, but True as a seed or a count is a mistake to point out.
  if (!PyBool_Check(value.ptr())) {
    // Accepts what Python itself accepts as an index: a numpy integer 7 gives "7", while 7.0 has
    // no __index__ and ends in the TypeError below.
    PyObject* index = PyNumber_Index(value.ptr());
    if (index != nullptr) return py::str(py::reinterpret_steal<py::object>(index));
    // What the value's own __index__ raised, other than that it is none, is its to tell.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    // Cleared before the message is built, since TypeName and Shown call into Python and must not
    // do so with an error pending.
    PyErr_Clear();
  }
  Raise(PyExc_TypeError,
        std::string(what) + ": an integer is needed, not " + TypeName(value) + " " + Shown(value));
}

void TakeFlag(run::Flag flag, py::handle value, std::string_view what, run::Options& options) {
  const std::string text = IntegerText(value, what);
  std::string error;
  if (!SpecOf(flag).take(text, options, error)) Raise(PyExc_ValueError, error);
}

std::uint64_t SeedOf(py::handle seed) {
  if (seed.is_none()) return platform::Random::ClockSeed();
  run::Options options;
  TakeFlag(run::Flag::kSeed, seed, "seed", options);
  // Reached only after take has accepted the text, because TakeFlag throws on a refusal.
  return *options.seed;
}

std::size_t HeapBytesOf(py::handle heap_kib, std::size_t default_bytes) {
  if (heap_kib.is_none()) return default_bytes;
  run::Options options;
  TakeFlag(run::Flag::kHeapKib, heap_kib, "heap_kib", options);
  // Only the given value is in KiB (64 becomes 65536 bytes); default_bytes is returned unscaled.
  return *options.heap_kib * 1024;
}

long long StepsOf(py::handle n, std::string_view what) {
  const std::string text = IntegerText(n, what);
  long long steps = 0;
  // A number past 64 bits leaves steps at 0, so ec has to be tested as well as the sign.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), steps);
  if (ec != std::errc() || end != text.data() + text.size() || steps < 0)
    Raise(PyExc_ValueError, std::string(what) + ": a whole number from 0 to " +
                                std::to_string(std::numeric_limits<long long>::max()) +
                                " is needed, not " + text);
  return steps;
}

const colony::Program& ProgramOf(py::handle name) {
  if (!py::isinstance<py::str>(name))
    Raise(PyExc_TypeError, "program: a str is needed, not " + TypeName(name));
  // The comparison is Python's string equality, so case counts. The reference returned is to the
  // program's own object, not a copy.
  for (const colony::Program* program : {&colony::kColonyProgram, &colonyfix::kProgram})
    if (name.equal(py::str(std::string(program->name)))) return *program;
  Raise(PyExc_ValueError, "program: \"colony\" or \"colonyfix\", not " + Shown(name));
}

namespace {

// One value as the parameter file's reader takes its token.
std::int16_t ParameterValue(std::string_view name, py::handle value) {
  const std::string text = IntegerText(value, name);
  std::int32_t number = 0;
  if (!platform::ParseIntegerToken(text, number))
    RaiseHalt(platform::RunTimeError(platform::kInvalidNumericFormat,
                                     "parameter " + std::string(name) + "=" + text));
  // Keeps the low 16 bits as a signed number: 40000 becomes -25536 and 65537 becomes 1. Only a
  // number the 32-bit reader refuses is an error.
  return static_cast<std::int16_t>(number);
}

}  // namespace

colony::Parameters ParametersOf(const colony::Program& program, py::handle params) {
  // Anything but None is refused for such a program, even an empty dict.
  if (program.fixed_parameters) {
    if (params.is_none()) return *program.fixed_parameters;
    // The refusal of the program's own command line.
    const std::string name(program.name);
    // A made-up command line is parsed just for its error text; name owns the terminated string
    // that argv[0] points to.
    const char* argv[] = {name.c_str(), "--params", "params"};
    Raise(PyExc_ValueError,
          run::ParseCommandLine(3, argv, colony::ProgramFactsOf(program).Line()).error);
  }
  // Starts from the shipped values, so names missing from a mapping keep theirs and an empty dict
  // changes nothing.
  colony::Parameters p = colony::kFixedParameters;
  if (params.is_none()) return p;
  // By name when it has names, as dict() takes a mapping: a dict, or a row of a DataFrame.
  if (py::hasattr(params, "keys")) {
    for (py::handle key : params.attr("keys")()) {
      if (!py::isinstance<py::str>(key))
        Raise(PyExc_TypeError, "params: the names are str, not " + TypeName(key));
      const colony::ParameterField* found = nullptr;
      for (const colony::ParameterField& f : colony::kParameterFields)
        if (key.equal(py::str(std::string(f.name)))) found = &f;
      if (found == nullptr) {
        std::string names;
        for (const colony::ParameterField& f : colony::kParameterFields)
          names += (names.empty() ? "" : ", ") + std::string(f.name);
        Raise(PyExc_ValueError,
              "params: no parameter is named " + Shown(key) + " (the eleven: " + names + ")");
      }
      // The table gives a pointer to member, so one line sets whichever parameter was named. A
      // float such as 600.0 is a TypeError here, even when whole.
      p.*found->field = ParameterValue(found->name, params[key]);
    }
    return p;
  }
  // Strings and bytes are sequences too, so they are ruled out by name before the general test.
  if (py::isinstance<py::str>(params) || py::isinstance<py::bytes>(params) ||
      !py::isinstance<py::sequence>(params))
    Raise(PyExc_TypeError,
          "params: a dict of parameters by name or a sequence of eleven values is needed, not " +
              TypeName(params));
  const auto values = py::reinterpret_borrow<py::sequence>(params);
  constexpr std::size_t kCount = std::size(colony::kParameterFields);
  if (values.size() != kCount)
    Raise(PyExc_ValueError,
          "params: eleven values are needed, in the parameter file's order, not " +
              std::to_string(values.size()));
  // Values are matched by position alone: the order of kParameterFields decides which parameter
  // each one sets.
  for (std::size_t i = 0; i < kCount; ++i)
    p.*colony::kParameterFields[i].field =
        ParameterValue(colony::kParameterFields[i].name, values[i]);
  return p;
}

py::dict ParametersDict(const colony::Parameters& p) {
  py::dict d;
  // Gives the stored 16-bit values, so a parameter passed as 40000 reads back as -25536.
  for (const colony::ParameterField& f : colony::kParameterFields)
    d[py::str(std::string(f.name))] = p.*f.field;
  return d;
}

std::string PathOf(py::handle path) {
  // os.fsencode takes str, bytes and os.PathLike, and says so when given anything else.
  const py::bytes bytes = py::module_::import("os").attr("fsencode")(path);
  std::string text = bytes;
  // The text keeps its full length, NULs included; code taking it as a C string would stop at the
  // first and use a different, shorter name.
  if (text.find('\0') != std::string::npos)
    Raise(PyExc_ValueError, "a file name has no NUL character: " + Shown(path));
  return text;
}

bool PointOf(py::handle x, py::handle y, int& column, int& row) {
  long long v[2];
  const py::handle given[2] = {x, y};
  const char* names[2] = {"x", "y"};
  for (int i = 0; i < 2; ++i) {
    const std::string text = IntegerText(given[i], names[i]);
    // On overflow from_chars leaves v[i] unwritten, and v starts uninitialised; the -1 gives it a
    // value that the range check refuses.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v[i]);
    // An integer past 64 bits is as far off the screen as any.
    if (ec != std::errc() || end != text.data() + text.size()) v[i] = -1;
  }
  // Refused as --inspect refuses a point off the screen, not taken as a point with nobody there.
  if (v[0] < 0 || v[0] >= platform::Screen::kWidth || v[1] < 0 || v[1] >= platform::Screen::kHeight)
    throw py::value_error("x, y: not a point with x from 0 to " +
                          std::to_string(platform::Screen::kWidth - 1) + " and y from 0 to " +
                          std::to_string(platform::Screen::kHeight - 1));
  column = static_cast<int>(v[0]);
  row = static_cast<int>(v[1]);
  return true;
}

py::array_t<std::uint8_t> ScreenArray(const platform::Screen& screen) {
  // Height comes first, so the pixel at x, y is pixels[y, x]. The array has its own memory and
  // does not follow later changes to the screen.
  py::array_t<std::uint8_t> pixels({platform::Screen::kHeight, platform::Screen::kWidth});
  std::copy_n(screen.Pixels(), platform::Screen::kWidth * platform::Screen::kHeight,
              pixels.mutable_data());
  return pixels;
}

void WritePng(const platform::Screen& screen, py::handle path) {
  std::string error;
  if (!run::WritePng(screen, PathOf(path), error)) Raise(PyExc_OSError, error);
}

Busy::Busy(bool& busy) : busy_(busy) {
  // Must come before the flag is set: when Check throws, the destructor does not run, so the flag
  // stays true for the step already under way.
  Check(busy);
  busy_ = true;
}

void Busy::Check(bool busy) {
  if (busy)
    Raise(PyExc_RuntimeError, "the run is being stepped on another thread; wait for its step");
}

bool SignalPending() {
  py::gil_scoped_acquire acquire;
  // Python runs signal handlers only on its main thread; elsewhere this finds nothing. A raised
  // error stays pending on the calling thread, which has to throw it once it holds the GIL again.
  return PyErr_CheckSignals() != 0;
}

}  // namespace colonysim
