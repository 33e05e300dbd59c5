/*
 * Turns field values and their types into the text that CSV rows, JSON objects and the manifest
 * carry. Both value writers append to the caller's string and switch on the variant's index, so
 * their case numbers must follow the order of alternatives in FieldValue.
 */
#include "platform/fields.h"

#include <charconv>
#include <cstdio>

namespace platform {

std::string_view TypeName(FieldType type) {
  switch (type) {
    case FieldType::kInt:
      return "int64";
    case FieldType::kUnsigned:
      return "uint64";
    case FieldType::kBool:
      return "bool";
    case FieldType::kNullableInt:
      return "Int64";
    case FieldType::kText:
      return "str";
    case FieldType::kReal:
      return "float64";
  }
  // Reached only by a value outside the enumerators; leaving out a default label lets compilers
  // warn about a missing case.
  return "?";
}

namespace {

template <class Number>
void AppendNumber(std::string& out, Number n) {
  // The longest 64-bit value, such as -9223372036854775808, takes 20 characters, so the conversion
  // always fits and ec goes untested.
  char text[24];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, n);
  out.append(text, end);
}

void AppendReal(std::string& out, double v) {
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%.3f", v);
  if (n > 0) out.append(text, static_cast<std::size_t>(n));
}

}  // namespace

void AppendText(std::string& out, const FieldValue& value) {
  switch (value.index()) {
    case 0:
      break;
    case 1:
      AppendNumber(out, std::get<std::int64_t>(value));
      break;
    case 2:
      AppendNumber(out, std::get<std::uint64_t>(value));
      break;
    case 3:
      out += std::get<bool>(value) ? '1' : '0';
      break;
    case 4:
      AppendReal(out, std::get<double>(value));
      break;
    default:
      out += std::get<std::string_view>(value);
      break;
  }
}

void AppendJson(std::string& out, const FieldValue& value) {
  switch (value.index()) {
    case 0:
      out += "null";
      break;
    case 3:
      out += std::get<bool>(value) ? "true" : "false";
      break;
    case 5:
      out += '"';
      out += std::get<std::string_view>(value);
      out += '"';
      break;
    // Indexes 1, 2 and 4 land here: Int(-5) gives -5, Real(2.5) gives 2.500, both unquoted.
    default:
      AppendText(out, value);
      break;
  }
}

}  // namespace platform
