#include "colony/stats_file.h"

#include <cinttypes>

#include "colony/simulation.h"

namespace colony {

namespace {

// A name in a "# key value" line: control characters as \xNN, so that the line stays one.
std::string OneLine(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 32 || c == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string ParameterText(const Parameters& p) {
  std::string text;
  for (const ParameterField& f : kParameterFields) {
    if (!text.empty()) text += ' ';
    text += std::string(f.name) + "=" + std::to_string(p.*f.field);
  }
  return text;
}

void WriteStatsHeader(std::FILE* out, const StatsHeader& h) {
  const std::string program(h.program), version(h.version);
  std::fprintf(out, "# program %s %s\n", program.c_str(), version.c_str());
  std::fprintf(out, "# seed %" PRIu64 "\n", h.seed);
  std::fprintf(out, "# parameters %s\n", ParameterText(h.parameters).c_str());
  std::fprintf(out, "# heap_kib %zu\n", h.heap_kib);
  if (!h.resumed_from.empty()) {
    const std::string from = OneLine(h.resumed_from);
    std::fprintf(out, "# resumed_from %s\n# resumed_tick %lld\n", from.c_str(), h.resumed_tick);
  }
  std::fprintf(out, "%s\n", std::string(kStatsColumns).c_str());
}

void WriteStatsRow(std::FILE* out, const TickRow& row) {
  const World::TrueCounts& c = row.counts;
  std::fprintf(out,
               "%lld,%d,%d,%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
               ",%" PRId64 ",%zu,%d,%" PRIu32 "\n",
               row.tick, row.year, row.day, c.bugs, c.cubs, c.slaves, c.hunters, c.Alive(),
               c.created, c.kill_marks, row.heap_free_units, row.low_memory ? 1 : 0,
               row.skipped_creations);
}

}  // namespace colony
