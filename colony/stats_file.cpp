/*
 * Turns a run's settings and tick rows into the text of the statistics file. The header and the
 * rows both go through kStatsFields, which keeps names and values in the same column order. The
 * header has to be written once, before the first row.
 */
#include "colony/stats_file.h"

#include "colony/fields.h"

namespace colony {

std::string ParameterText(const Parameters& p) {
  std::string text;
  for (const ParameterField& f : kParameterFields) {
    if (!text.empty()) text += ' ';
    text += std::string(f.name) + "=" + std::to_string(p.*f.field);
  }
  return text;
}

run::Notes RunNotes(std::uint64_t seed, const Parameters& parameters, std::size_t heap_kib,
                    std::string_view resumed_from, long long resumed_tick) {
  run::Notes notes = {{"seed", std::to_string(seed)},
                      {"parameters", ParameterText(parameters)},
                      {"heap_kib", std::to_string(heap_kib)}};
  // An empty name means a fresh run: resumed_tick is then ignored, so its default 0 never shows up
  // as a note.
  if (!resumed_from.empty()) {
    notes.push_back({"resumed_from", std::string(resumed_from)});
    notes.push_back({"resumed_tick", std::to_string(resumed_tick)});
  }
  return notes;
}

std::string StatsHeader() {
  return platform::CsvHeader<TickRow>(kStatsFields);
}

void WriteStatsHeader(std::FILE* out, const run::Notes& notes) {
  // Nothing separates the two strings, so the comment lines must bring their own final newline.
  std::fprintf(out, "%s%s\n", run::CommentLines(notes).c_str(), StatsHeader().c_str());
}

void WriteStatsRow(std::FILE* out, const TickRow& row) {
  std::string line;
  line.reserve(96);
  platform::AppendCsvRow<TickRow>(line, kStatsFields, row);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
}

}  // namespace colony
