// The per-tick statistics file of a colony run (--stats), for people who study its dynamics.
// A few leading "# key value" lines say how to repeat the run exactly (program and version,
// seed, the eleven parameters as Name=value in the file's order, heap size in KiB); then a CSV
// header and one row per tick of the true counts, which never wrap as the panel's 16-bit ones
// do. Only formats: the file itself is the run context's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "colony/parameters.h"

namespace colony {

struct TickRow;

inline constexpr std::string_view kStatsColumns =
    "tick,year,day,bugs,cubs,slaves,hunters,total_alive,created,kill_marks,heap_free_units,"
    "low_memory,skipped_creations";

// "BugLifeSpan=500 CubLifeSpan=500 ..." in the file's order.
std::string ParameterText(const Parameters& p);

struct StatsHeader {
  std::string_view program;
  std::string_view version;
  std::uint64_t seed;
  Parameters parameters;
  std::size_t heap_kib;
  // A run that goes on from a checkpoint: its file and the tick it was taken after; the rows
  // start at the next tick.
  std::string_view resumed_from = {};
  long long resumed_tick = 0;
};
// The comment lines and the column names.
void WriteStatsHeader(std::FILE* out, const StatsHeader& header);

// The row of a tick, written right after it: `year` and `day` as the panel showed them in that
// tick (before its calendar step); the counts after both censuses; the kill marks the hunters
// made in it; the heap as it was left.
void WriteStatsRow(std::FILE* out, const TickRow& row);

}  // namespace colony
