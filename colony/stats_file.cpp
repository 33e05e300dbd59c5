#include "colony/stats_file.h"

#include <cinttypes>

#include "colony/world.h"
#include "support/memory_guard.h"

namespace colony {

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
  std::fprintf(out, "%s\n", std::string(kStatsColumns).c_str());
}

void WriteStatsRow(std::FILE* out, long long tick, std::int16_t year, std::int16_t day,
                   const World& world) {
  const World::TrueCounts& c = world.true_counts;
  std::fprintf(out,
               "%lld,%d,%d,%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
               ",%" PRId64 ",%zu,%d,%" PRIu32 "\n",
               tick, year, day, c.bugs, c.cubs, c.slaves, c.hunters, c.Alive(), c.created,
               c.kill_marks, world.heap.FreeUnitsAboveTop(), support::LowMemory(world.heap) ? 1 : 0,
               world.skipped_creations);
}

}  // namespace colony
