/*
 * Turns typed field values into Python objects: single values through ValueOf, whole columns
 * through ColumnOf, and named columns into a pandas DataFrame through Frame. Values are told apart
 * by their position in the variant, so the numbers used here must follow the order of FieldValue's
 * alternatives. Numeric and bool columns become numpy or pandas arrays, while text stays a Python
 * list. The caller must hold the GIL throughout.
 */
#include "python/frames.h"

#include <limits>

namespace colonysim {

namespace {

// Imported on use, so pandas is needed only for a frame or a nullable column; later calls find the
// loaded module.
py::object Pandas() {
  return py::module_::import("pandas");
}

template <class T, class Get>
py::array_t<T> NumberColumn(const std::vector<platform::FieldValue>& values, Get get) {
  py::array_t<T> column(static_cast<py::ssize_t>(values.size()));
  T* out = column.mutable_data();
  for (std::size_t r = 0; r < values.size(); ++r) out[r] = get(values[r]);
  return column;
}

}  // namespace

py::object ValueOf(const platform::FieldValue& value) {
  switch (value.index()) {
    case 0:
      return py::none();
    case 1:
      return py::int_(std::get<std::int64_t>(value));
    case 2:
      return py::int_(std::get<std::uint64_t>(value));
    case 3:
      return py::bool_(std::get<bool>(value));
    case 4:
      return py::float_(std::get<double>(value));
    default:
      return py::str(std::string(std::get<std::string_view>(value)));
  }
}

py::object ColumnOf(platform::FieldType type, const std::vector<platform::FieldValue>& values) {
  using platform::FieldType;
  using platform::FieldValue;
  switch (type) {
    case FieldType::kInt:
      return NumberColumn<std::int64_t>(values, [](const FieldValue& v) { return std::get<1>(v); });
    case FieldType::kUnsigned: {
      // int64, as pandas reads integers, unless a value does not fit it.
      bool fits = true;
      // One value above the int64 maximum, such as 9223372036854775808, turns the whole column
      // into uint64; an empty column stays int64.
      for (const FieldValue& v : values)
        fits = fits && std::get<2>(v) <= std::numeric_limits<std::int64_t>::max();
      if (!fits)
        return NumberColumn<std::uint64_t>(values,
                                           [](const FieldValue& v) { return std::get<2>(v); });
      return NumberColumn<std::int64_t>(
          values, [](const FieldValue& v) { return static_cast<std::int64_t>(std::get<2>(v)); });
    }
    case FieldType::kBool:
      return NumberColumn<bool>(values, [](const FieldValue& v) { return std::get<3>(v); });
    case FieldType::kNullableInt: {
      // A missing value is stored as 0 and marked in the mask: 5 and none give numbers 5, 0 and
      // missing false, true.
      const py::array_t<std::int64_t> numbers = NumberColumn<std::int64_t>(
          values, [](const FieldValue& v) { return v.index() == 1 ? std::get<1>(v) : 0; });
      const py::array_t<bool> missing =
          NumberColumn<bool>(values, [](const FieldValue& v) { return v.index() == 0; });
      return Pandas().attr("arrays").attr("IntegerArray")(numbers, missing);
    }
    case FieldType::kReal:
      return NumberColumn<double>(values, [](const FieldValue& v) { return std::get<4>(v); });
    case FieldType::kText:
      break;
  }
  py::list words;
  for (const FieldValue& v : values) words.append(ValueOf(v));
  return words;
}

void Frame::Add(const std::string& name, py::object column) {
  data_[py::str(name)] = std::move(column);
  names_.append(name);
}

py::object Frame::Make(const std::string& index) const {
  py::object frame = Pandas().attr("DataFrame")(data_, py::arg("columns") = names_);
  // set_index returns a new frame in which that column has become the index.
  if (!index.empty()) frame = frame.attr("set_index")(index);
  return frame;
}

}  // namespace colonysim
