// The writers every table of fields goes through: each type's CSV and JSON text, and the JSON
// groups, present, partly missing or wholly missing.
#include "platform/fields.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The cases below fill this by position, so the members' order must match each initializer list;
// reordering two of compatible types would silently swap their values.
struct Record {
  std::int64_t count = 0;
  std::uint64_t seed = 0;
  bool flag = false;
  // Optional, so that a present 0 (the first case) stays distinct from no value, which is an empty
  // CSV cell and a JSON null.
  std::optional<std::int64_t> when;
  std::string_view word;
  double seconds = 0;
  std::optional<int> at_x, at_y;
};

using platform::FieldType;
// The order here is the order of the CSV columns, the JSON keys and the column descriptions. The
// last two entries share the group "at": CSV keeps at_x and at_y as flat columns, while JSON nests
// them under "at" as x and y.
constexpr platform::Field<Record> kFields[] = {
    {"count", FieldType::kInt, [](const Record& r) { return platform::Int(r.count); }},
    {"seed", FieldType::kUnsigned, [](const Record& r) { return platform::Unsigned(r.seed); }},
    {"flag", FieldType::kBool, [](const Record& r) { return platform::Bool(r.flag); }},
    {"when", FieldType::kNullableInt,
     [](const Record& r) { return r.when ? platform::Int(*r.when) : platform::Missing(); }},
    {"word", FieldType::kText, [](const Record& r) { return platform::Text(r.word); }},
    {"seconds", FieldType::kReal, [](const Record& r) { return platform::Real(r.seconds); }},
    {"at_x", FieldType::kNullableInt,
     [](const Record& r) { return r.at_x ? platform::Int(*r.at_x) : platform::Missing(); }, "at"},
    {"at_y", FieldType::kNullableInt,
     [](const Record& r) { return r.at_y ? platform::Int(*r.at_y) : platform::Missing(); }, "at"},
};

TEST(FieldsTest, EachTypeIsWrittenAsCsvAndJsonHaveIt) {
  // The first case takes the integer extremes; the lowest int64 is written as a subtraction
  // because its magnitude fits no signed 64-bit literal. Reals get three decimals: 5.9325 gives
  // 5.933 and 0.0004 gives 0.000. An empty word leaves an empty CSV cell, as a missing value does,
  // but is "" in JSON, not null.
  const struct {
    Record record;
    std::string csv, json;
  } cases[] = {
      {{-9223372036854775807 - 1, 18446744073709551615u, true, 0, "ticks", 5.9325, 3, 4},
       "-9223372036854775808,18446744073709551615,1,0,ticks,5.933,3,4",
       R"({"count":-9223372036854775808,"seed":18446744073709551615,"flag":true,"when":0,)"
       R"("word":"ticks","seconds":5.933,"at":{"x":3,"y":4}})"},
      // Missing values: empty in CSV, null in JSON, a group with none at all null whole.
      {{0, 0, false, std::nullopt, "key", 0, std::nullopt, std::nullopt},
       "0,0,0,,key,0.000,,",
       R"({"count":0,"seed":0,"flag":false,"when":null,"word":"key","seconds":0.000,"at":null})"},
      // A group with one value keeps the other as null.
      {{1, 2, false, 7, "", 0.0004, std::nullopt, 9},
       "1,2,0,7,,0.000,,9",
       R"({"count":1,"seed":2,"flag":false,"when":7,"word":"","seconds":0.000,)"
       R"("at":{"x":null,"y":9}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::CsvRow<Record>(kFields, c.record), c.csv);
    EXPECT_EQ(platform::JsonObject<Record>(kFields, c.record), c.json);
  }
  // The header needs no record, so it is checked once, outside the loop.
  EXPECT_EQ(platform::CsvHeader<Record>(kFields), "count,seed,flag,when,word,seconds,at_x,at_y");
}

TEST(FieldsTest, TheColumnsSayTheirTypesAndGroups) {
  // The capital in "Int64" marks the columns that may be missing; "int64" always has a value.
  EXPECT_EQ(platform::JsonColumns<Record>(kFields),
            R"([{"name":"count","type":"int64"},{"name":"seed","type":"uint64"},)"
            R"({"name":"flag","type":"bool"},{"name":"when","type":"Int64"},)"
            R"({"name":"word","type":"str"},{"name":"seconds","type":"float64"},)"
            R"({"name":"at_x","type":"Int64","group":"at"},)"
            R"({"name":"at_y","type":"Int64","group":"at"}])");
}

}  // namespace
