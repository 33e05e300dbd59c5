// What the runs Python holds (Simulation, Forage) share whatever their program: a checkpoint
// made from a file's bytes, the individuals at a point as inspect gives them, the value
// protocols (pickle, copy) bound alike on each class, and the docstring sections their methods
// have in common, written once.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/fields.h"
#include "python/convert.h"
#include "python/frames.h"
#include "python/stepping.h"
#include "run/checkpoint_file.h"

namespace colonysim {

namespace py = pybind11;

// The checkpoint whose file's bytes are `data`, when it is one of `programs`' (named as `which`
// in the refusal, "colony or colonyfix"); a bad checkpoint's Halt (65) when not, TypeError when
// `data` is not bytes-like.
run::Checkpoint CheckpointOfBytes(py::handle data, std::span<const std::string_view> programs,
                                  std::string_view which);

// The individuals `at(column, row)` finds at x, y, each the dict of its `fields`; ValueError for
// a point off the screen, as --inspect refuses it.
template <class Record, class At>
py::list InspectedAt(py::handle x, py::handle y, platform::Fields<Record> fields, const At& at) {
  int column = 0, row = 0;
  if (!PointOf(x, y, column, row)) return py::list();
  py::list found;
  for (const Record& r : at(column, row)) found.append(DictOf<Record>(fields, r));
  return found;
}

// Pickling (Run::GetState's state, made again by Run::SetState) for protocol 2 and later, and
// the copies (Run::Copy: a run of its own that goes on as this one) of a run's class.
template <class Run>
py::class_<Run>& BindValue(py::class_<Run>& cls) {
  return cls
      .def(py::pickle([](py::handle self) -> py::object { return Held<Run>(self).GetState(); },
                      [](const py::object& state) { return Run::SetState(state); }))
      .def("__reduce_ex__", &ReduceEx, py::arg("protocol"))
      .def("__copy__", [](py::handle self) { return Held<Run>(self).Copy(); })
      .def(
          "__deepcopy__", [](py::handle self, py::handle) { return Held<Run>(self).Copy(); },
          py::arg("memo"));
}

// The numpydoc sections the runs' methods share.
inline constexpr std::string_view kPathParameter =
    "Parameters\n----------\npath : str, bytes or os.PathLike\n    The file.";
inline constexpr std::string_view kPointParameters =
    "Parameters\n----------\nx, y : int\n    The column and the row.";
inline constexpr std::string_view kDataParameter = "Parameters\n----------\ndata : bytes-like";
inline constexpr std::string_view kCannotBeWritten =
    "Raises\n------\nOSError\n    When it cannot be written.";
inline constexpr std::string_view kBytesReturned = "Returns\n-------\nbytes";

// A method's docstring: its own text (the signature line, "--", the summary and what follows),
// then `sections`, a blank line before each.
std::string Doc(std::string_view text, std::initializer_list<std::string_view> sections);

}  // namespace colonysim
