/*
 * Reduces the per-tick counts of the four kinds to peaks and died-out ticks. Observe compares each
 * count with the one before, so it has to be called tick by tick in rising order. Record reads the
 * gathered state without changing it, and LoadState must read the fields in the order SaveState
 * writes them.
 */
#include "colony/run_summary.h"

#include <cstdint>

#include "platform/state.h"

namespace colony {

void RunSummary::Observe(long long tick, const World::TrueCounts& counts) {
  const std::int64_t now[] = {counts.bugs, counts.cubs, counts.slaves, counts.hunters};
  for (std::size_t k = 0; k < kinds_.size(); ++k) {
    Kind& kind = kinds_[k];
    // Strictly greater, so a tie keeps the earlier tick; starting from -1, even a first count of 0
    // sets the peak.
    if (now[k] > kind.peak) {
      kind.peak = now[k];
      kind.peak_tick = tick;
    }
    // Counts 3, 0, 0, 2, 0 at ticks 1 to 5 set fell to 2, leave it at tick 3, then move it to 5.
    if (now[k] > 0)
      kind.seen = true;
    else if (kind.last > 0)
      kind.fell = tick;
    kind.last = now[k];
  }
}

SummaryRecord RunSummary::Record(std::uint64_t seed, long long ticks, const World& world) const {
  const World::TrueCounts& c = world.true_counts;
  SummaryRecord r;
  r.seed = seed;
  r.ticks = ticks;
  r.live = {c.bugs, c.cubs, c.slaves, c.hunters};
  for (std::size_t k = 0; k < kinds_.size(); ++k) {
    const Kind& kind = kinds_[k];
    r.peak[k] = kind.peak < 0 ? 0 : kind.peak;
    r.peak_tick[k] = kind.peak_tick;
    // A kind that never appeared also ends at 0; without seen it would be reported as died out at
    // tick 0.
    if (kind.last == 0 && kind.seen) r.died_out[k] = kind.fell;
  }
  r.created = c.created;
  r.skipped_creations = world.skipped_creations;
  return r;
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
