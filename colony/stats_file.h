// The per-tick statistics file of a colony run (--stats), for people who study its dynamics.
// Leading "# key value" lines say where the run came from (the run's provenance, see
// run/provenance.h) and how to repeat it exactly (seed, the eleven parameters as Name=value in
// the file's order, heap size in KiB, the checkpoint it went on from); then a CSV header and one
// row per tick of the true counts, which never wrap as the panel's 16-bit ones do. The run
// context adds the lines of how the run ended after the rows. Only formats: the file itself is
// the run context's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "colony/parameters.h"
#include "run/provenance.h"

namespace colony {

struct TickRow;

// The CSV header: the names of kStatsFields (colony/fields.h).
std::string StatsHeader();

// "BugLifeSpan=500 CubLifeSpan=500 ..." in the file's order.
std::string ParameterText(const Parameters& p);

// What a colony run adds to its provenance: seed, parameters, heap_kib and, for a run that goes
// on from a checkpoint, resumed_from (its file) and resumed_tick (the tick it was taken after;
// the rows start at the next tick).
run::Notes RunNotes(std::uint64_t seed, const Parameters& parameters, std::size_t heap_kib,
                    std::string_view resumed_from = {}, long long resumed_tick = 0);

// The comment lines of `notes` and the column names.
void WriteStatsHeader(std::FILE* out, const run::Notes& notes);

// The row of a tick, written right after it: `year` and `day` as the panel showed them in that
// tick (before its calendar step); the counts after both censuses; the kill marks the hunters
// made in it; the heap as it was left.
void WriteStatsRow(std::FILE* out, const TickRow& row);

}  // namespace colony
