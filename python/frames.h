// Records as Python values, built from the values themselves by their tables of fields (never
// by reading text back): a record as a dict, many as a pandas DataFrame whose columns have the
// fields' types (int64, bool, pandas' nullable Int64 where a value can be missing, str,
// float64; a seed column uint64 only where a seed does not fit int64).
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fields.h"

namespace colonysim {

namespace py = pybind11;

// A value as Python has it: int, bool, None, float or str.
py::object ValueOf(const platform::FieldValue& value);

// The record as a dict by the fields' names, a group's fields nested as its JSON has them
// ({"target": {"x": 3, "y": 4}, "home": None}).
template <class Record>
py::dict DictOf(platform::Fields<Record> fields, const Record& record) {
  py::dict d;
  for (std::size_t i = 0; i < fields.size();) {
    const std::string_view group = fields[i].group;
    if (group.empty()) {
      d[py::str(std::string(fields[i].name))] = ValueOf(fields[i].value(record));
      ++i;
      continue;
    }
    py::dict inner;
    bool any = false;
    for (; i < fields.size() && fields[i].group == group; ++i) {
      const platform::FieldValue v = fields[i].value(record);
      any = any || !std::holds_alternative<std::monostate>(v);
      inner[py::str(std::string(fields[i].name.substr(group.size() + 1)))] = ValueOf(v);
    }
    d[py::str(std::string(group))] = any ? py::object(inner) : py::object(py::none());
  }
  return d;
}

// One column of a frame from the values of every row, typed by `type`.
py::object ColumnOf(platform::FieldType type, const std::vector<platform::FieldValue>& values);

// A DataFrame put together column by column, in the order added.
class Frame {
 public:
  // A column of each field, its values those of `rows` in order (`at` gives the record of a
  // row, for rows that hold it beside other things).
  template <class Row, class Record>
  void Add(platform::Fields<Record> fields, const std::vector<Row>& rows,
           const Record& (*at)(const Row&)) {
    std::vector<platform::FieldValue> values(rows.size());
    for (const platform::Field<Record>& f : fields) {
      for (std::size_t r = 0; r < rows.size(); ++r) values[r] = f.value(at(rows[r]));
      Add(std::string(f.name), ColumnOf(f.type, values));
    }
  }
  template <class Record>
  void Add(platform::Fields<Record> fields, const std::vector<Record>& rows) {
    Add<Record, Record>(fields, rows, [](const Record& r) -> const Record& { return r; });
  }
  void Add(const std::string& name, py::object column);
  // The DataFrame (a RangeIndex), or indexed by the column `index`.
  py::object Make(const std::string& index = "") const;

 private:
  py::dict data_;
  py::list names_;
};

}  // namespace colonysim
