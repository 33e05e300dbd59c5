/*
 * Formats a run's settings and tick rows as text: the notes become comment lines above the column
 * names, and one line per row follows.
 */
#include "colony/stats_file.h"

#include <cinttypes>

#include "colony/simulation.h"

namespace colony {

std::string ParameterText(const Parameters& p) {
  std::string text;
  for (const ParameterField& f : kParameterFields) {
    if (!text.empty()) text += ' ';
    // The field is read through a member pointer, so the order of kParameterFields decides the
    // order of the text.
    text += std::string(f.name) + "=" + std::to_string(p.*f.field);
  }
  return text;
}

run::Notes RunNotes(std::uint64_t seed, const Parameters& parameters, std::size_t heap_kib,
                    std::string_view resumed_from, long long resumed_tick) {
  run::Notes notes = {{"seed", std::to_string(seed)},
                      {"parameters", ParameterText(parameters)},
                      {"heap_kib", std::to_string(heap_kib)}};
  // An empty name means a fresh run, and resumed_tick is then ignored.
  if (!resumed_from.empty()) {
    notes.push_back({"resumed_from", std::string(resumed_from)});
    notes.push_back({"resumed_tick", std::to_string(resumed_tick)});
  }
  return notes;
}

void WriteStatsHeader(std::FILE* out, const run::Notes& notes) {
  std::fprintf(out, "%s%s\n", run::CommentLines(notes).c_str(), std::string(kStatsColumns).c_str());
}

void WriteStatsRow(std::FILE* out, const TickRow& row) {
  const World::TrueCounts& c = row.counts;
  // The arguments must stay in the order of kStatsColumns, and each format must match its
  // argument's width.
  std::fprintf(out,
               "%lld,%d,%d,%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
               ",%" PRId64 ",%zu,%d,%" PRIu32 "\n",
               row.tick, row.year, row.day, c.bugs, c.cubs, c.slaves, c.hunters, c.Alive(),
               c.created, c.kill_marks, row.heap_free_units, row.low_memory ? 1 : 0,
               row.skipped_creations);
}

}  // namespace colony
