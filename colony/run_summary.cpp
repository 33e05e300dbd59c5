#include "colony/run_summary.h"

#include <cstdint>

#include "platform/state.h"

namespace colony {

void RunSummary::Observe(long long tick, const World::TrueCounts& counts) {
  const std::int64_t now[] = {counts.bugs, counts.cubs, counts.slaves, counts.hunters};
  for (std::size_t k = 0; k < kinds_.size(); ++k) {
    Kind& kind = kinds_[k];
    if (now[k] > kind.peak) {
      kind.peak = now[k];
      kind.peak_tick = tick;
    }
    if (now[k] > 0)
      kind.seen = true;
    else if (kind.last > 0)
      kind.fell = tick;
    kind.last = now[k];
  }
}

std::string RunSummary::Row(std::uint64_t seed, long long ticks, const World& world) const {
  const World::TrueCounts& c = world.true_counts;
  std::string row = std::to_string(seed) + "," + std::to_string(ticks);
  for (const std::int64_t n : {c.bugs, c.cubs, c.slaves, c.hunters}) row += "," + std::to_string(n);
  for (const Kind& kind : kinds_)
    row +=
        "," + std::to_string(kind.peak < 0 ? 0 : kind.peak) + "," + std::to_string(kind.peak_tick);
  for (const Kind& kind : kinds_) {
    row += ",";
    if (kind.last == 0 && kind.seen) row += std::to_string(kind.fell);
  }
  row += "," + std::to_string(c.created) + "," + std::to_string(world.skipped_creations);
  return row;
}

void RunSummary::SaveState(platform::StateWriter& out) const {
  out.Tag("SUMM");
  for (const Kind& kind : kinds_) {
    out.I64(kind.peak);
    out.I64(kind.peak_tick);
    out.I64(kind.last);
    out.Bool(kind.seen);
    out.I64(kind.fell);
  }
}

void RunSummary::LoadState(platform::StateReader& in) {
  in.Tag("SUMM");
  // Counts and ticks are never negative; a peak is -1 before the first tick.
  for (Kind& kind : kinds_) {
    kind.peak = in.Within(in.I64(), -1, INT64_MAX, "a peak");
    kind.peak_tick = in.Within(in.I64(), 0, INT64_MAX, "a peak's tick");
    kind.last = in.Within(in.I64(), 0, INT64_MAX, "a count");
    kind.seen = in.Bool();
    kind.fell = in.Within(in.I64(), 0, INT64_MAX, "a died-out tick");
  }
}

}  // namespace colony
