// The summary of a colony run as one CSV row, for --summary and ensembles: the final true
// counts, each kind's peak and the first tick it was reached, the tick each kind died out, the
// individuals made and the creations skipped. Follows the run tick by tick through the same
// true counts as the statistics file's rows, so every figure can be read back from that file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "colony/world.h"

namespace platform {
class StateReader;
class StateWriter;
}  // namespace platform

namespace colony {

// The summary of a run as values; its columns are kSummaryFields (colony/fields.h). Per kind in
// the order bugs, cubs, slaves, hunters.
struct SummaryRecord {
  std::uint64_t seed = 0;
  long long ticks = 0;
  std::array<std::int64_t, 4> live{};
  std::array<std::int64_t, 4> peak{};
  std::array<long long, 4> peak_tick{};
  std::array<std::optional<long long>, 4> died_out{};  // none: has not died out
  std::int64_t created = 0;
  std::uint32_t skipped_creations = 0;
};

class RunSummary {
 public:
  // After tick `tick` (1, 2, ...), with the counts its statistics row shows.
  void Observe(long long tick, const World::TrueCounts& counts);
  // The row of the run of `seed` after `ticks` ticks, `world` as it ended. Per kind: the peak
  // is the largest count of ticks 1..ticks, with the first tick that reached it; died out is
  // the first tick of the final run of zero counts, when the count is 0 at the end and was
  // above 0 at an earlier tick, else empty.
  SummaryRecord Record(std::uint64_t seed, long long ticks, const World& world) const;

  // What it has seen so far, as a run's state holds it.
  void SaveState(platform::StateWriter& out) const;
  void LoadState(platform::StateReader& in);

 private:
  struct Kind {
    std::int64_t peak = -1;
    long long peak_tick = 0;
    std::int64_t last = 0;
    bool seen = false;   // above 0 at some tick
    long long fell = 0;  // the tick the count last fell to 0 after being above it; 0: none
  };
  // bugs, cubs, slaves, hunters.
  std::array<Kind, 4> kinds_;
};

}  // namespace colony
