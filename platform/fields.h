// Tables of fields: a record's columns described once, as data (name, type, how to read the
// value), from which every writer and reader of that record works: the CSV header and rows, the
// JSON objects, the Python frames and the build's manifest. A column added to a table reaches
// all of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

enum class FieldType {
  kInt,          // a signed 64-bit count
  kUnsigned,     // an unsigned 64-bit number (a seed)
  kBool,         // 1 or 0 in CSV, true or false in JSON
  kNullableInt,  // a signed count, or nothing (an empty CSV field, JSON null)
  kText,         // a word (a kind, how a run ended), never with a comma or a quote
  kReal,         // seconds, with three decimals
};

// How the manifest and the frames name a type: "int64", "uint64", "bool", "Int64" (pandas'
// nullable integer), "str", "float64".
std::string_view TypeName(FieldType type);

// One value of a field: monostate for the missing value of a nullable one.
using FieldValue =
    std::variant<std::monostate, std::int64_t, std::uint64_t, bool, double, std::string_view>;

inline FieldValue Missing() {
  return FieldValue(std::in_place_index<0>);
}
inline FieldValue Int(std::int64_t v) {
  return FieldValue(std::in_place_index<1>, v);
}
inline FieldValue Unsigned(std::uint64_t v) {
  return FieldValue(std::in_place_index<2>, v);
}
inline FieldValue Bool(bool v) {
  return FieldValue(std::in_place_index<3>, v);
}
inline FieldValue Real(double v) {
  return FieldValue(std::in_place_index<4>, v);
}
inline FieldValue Text(std::string_view v) {
  return FieldValue(std::in_place_index<5>, v);
}

template <class Record>
struct Field {
  std::string_view name;
  FieldType type;
  FieldValue (*value)(const Record&);
  // A JSON object nests the fields of one group under the group's name, each by its name with
  // the group's prefix dropped ("target_x" in "target" is "x"); a group whose fields are all
  // missing is null.
  std::string_view group = {};
};

template <class Record>
using Fields = std::span<const Field<Record>>;

// The value as a CSV field: decimal, 1 or 0, empty for a missing one, "%.3f" for a real.
void AppendText(std::string& out, const FieldValue& value);
// The value as JSON: the same, but true or false, null, and a word in double quotes.
void AppendJson(std::string& out, const FieldValue& value);

// "a,b,c": the names in order.
template <class Record>
std::string CsvHeader(Fields<Record> fields) {
  std::string out;
  for (const Field<Record>& f : fields) {
    if (!out.empty()) out += ',';
    out += f.name;
  }
  return out;
}

// The record's fields in order, comma-separated, appended to `out` (no line end).
template <class Record>
void AppendCsvRow(std::string& out, Fields<Record> fields, const Record& record) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    AppendText(out, fields[i].value(record));
  }
}

template <class Record>
std::string CsvRow(Fields<Record> fields, const Record& record) {
  std::string out;
  AppendCsvRow(out, fields, record);
  return out;
}

// {"name":value,...} with the groups nested, in the table's order.
template <class Record>
std::string JsonObject(Fields<Record> fields, const Record& record) {
  std::string out = "{";
  for (std::size_t i = 0; i < fields.size();) {
    if (i > 0) out += ',';
    const std::string_view group = fields[i].group;
    if (group.empty()) {
      out += '"';
      out += fields[i].name;
      out += "\":";
      AppendJson(out, fields[i].value(record));
      ++i;
      continue;
    }
    std::size_t end = i;
    bool any = false;
    for (; end < fields.size() && fields[end].group == group; ++end)
      any = any || !std::holds_alternative<std::monostate>(fields[end].value(record));
    out += '"';
    out += group;
    out += "\":";
    if (!any) {
      out += "null";
    } else {
      out += '{';
      for (std::size_t k = i; k < end; ++k) {
        if (k > i) out += ',';
        out += '"';
        out += fields[k].name.substr(group.size() + 1);
        out += "\":";
        AppendJson(out, fields[k].value(record));
      }
      out += '}';
    }
    i = end;
  }
  return out + "}";
}

// The table's columns for the manifest: [{"name":"tick","type":"int64"},...], with "group"
// where a field has one.
template <class Record>
std::string JsonColumns(Fields<Record> fields) {
  std::string out = "[";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"name\":\"";
    out += fields[i].name;
    out += "\",\"type\":\"";
    out += TypeName(fields[i].type);
    out += '"';
    if (!fields[i].group.empty()) {
      out += ",\"group\":\"";
      out += fields[i].group;
      out += '"';
    }
    out += '}';
  }
  return out + "]";
}

}  // namespace platform
