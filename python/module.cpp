// The colonysim module: the colony programs' runs, their ensembles and forage's runs, the
// palette, the module's exceptions, and the programs' endings turned into them.
#include "python/module.h"

#include <pybind11/numpy.h>

#include "platform/screen.h"
#include "python/convert.h"
#include "python/stepping.h"
#include "run/checkpoint_file.h"
#include "run/cli.h"

namespace py = pybind11;

namespace {

constexpr const char* kModuleDoc = R"(The ant colony simulators as a Python module.

Simulation runs the colony or colonyfix program, Forage the forage program, ensemble many
colony runs on threads; each gives what the program gives for the same seed, parameters and
heap: statistics as pandas DataFrames, screens as numpy arrays of palette indices (PALETTE
gives their colours), the programs' PNG pictures and checkpoint files.

    import colonysim
    sim = colonysim.Simulation(seed=2)
    sim.step(3000)
    sim.stats()[["bugs", "cubs", "slaves", "hunters"]].plot()

Errors are exceptions with the programs' own messages: ValueError for a value a program
refuses, TypeError for a value of the wrong type, HeapOverflow for a heap too small to start,
CheckpointError for a checkpoint that cannot be resumed, OSError for a file that cannot be
written.)";

constexpr const char* kHeapOverflowDoc =
    "The heap is too small for the start-up colony or the forage population: the program's\n"
    "heap report, exit_code 203.";
constexpr const char* kCheckpointErrorDoc =
    "A checkpoint that cannot be resumed, with the program's message; exit_code 66 when the\n"
    "file cannot be read, 65 when it is not a checkpoint of the program this build can read.";

// A module exception class, with the exit code its instances carry by default.
py::object ExceptionClass(const char* name, const char* doc, PyObject* base, int exit_code) {
  // The call returns a new reference, which steal takes over without adding one; borrowing it
  // instead would leak the class. On failure it returns null with Python's error already set,
  // which the next line throws.
  auto type =
      py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(name, doc, base, nullptr));
  if (!type) throw py::error_already_set();
  // Set on the class, so an instance without a code of its own still answers. One that carries its
  // own hides it, as a checkpoint that cannot be read does with 66 over the default 65.
  type.attr("exit_code") = exit_code;
  return type;
}

}  // namespace

PYBIND11_MODULE(colonysim, m) {
  // The results are numpy arrays and pandas DataFrames: an interpreter without them (another
  // Python first on the PATH, say) is told so in one line, naming itself, rather than with
  // "initialization failed" over a chained traceback.
  for (const char* needed : {"numpy", "pandas"}) {
    try {
      py::module_::import(needed);
    } catch (py::error_already_set& missing) {
      const auto sys = py::module_::import("sys");
      const std::string python = py::str(sys.attr("executable"));
      const std::string version = py::str(py::module_::import("platform").attr("python_version")());
      const std::string why = py::str(missing.value());
      throw py::import_error("colonysim needs " + std::string(needed) + ", which " + python +
                             " (Python " + version + ") cannot import (" + why +
                             "); the module is built for " COLONYSIM_PYTHON
                             ", with Debian's python3-numpy and python3-pandas");
    }
  }
  // Each docstring starts with the call as it is written in Python.
  py::options options;
  options.disable_function_signatures();
  m.doc() = kModuleDoc;
  m.attr("__version__") = std::string(run::Version());
  m.attr("HeapOverflow") = ExceptionClass("colonysim.HeapOverflow", kHeapOverflowDoc,
                                          PyExc_RuntimeError, platform::kHeapOverflowExit);
  m.attr("CheckpointError") = ExceptionClass("colonysim.CheckpointError", kCheckpointErrorDoc,
                                             PyExc_Exception, run::kBadCheckpointExit);
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const platform::Halt& halt) {
      colonysim::SetHaltError(halt);
    }
  });

  py::array_t<std::uint8_t> palette({16, 3});
  auto rgb = palette.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < 16; ++i)
    for (py::ssize_t c = 0; c < 3; ++c)
      rgb(i, c) = static_cast<std::uint8_t>(platform::kPalette[i] >> (16 - 8 * c));
  palette.attr("setflags")(py::arg("write") = false);
  m.attr("PALETTE") = palette;

  colonysim::WatchExit(m);
  colonysim::BindColony(m);
  colonysim::BindEnsemble(m);
  colonysim::BindForage(m);
}
