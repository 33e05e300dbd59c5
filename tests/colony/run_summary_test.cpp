// The summary row's peaks and die-outs on count sequences chosen to tell the definitions apart:
// the first tick of a peak, a kind that dies out, comes back and dies out again, one that never
// lives, one that ends alive after dying out.
#include "colony/run_summary.h"

#include <gtest/gtest.h>

#include <vector>

#include "colony/fields.h"
#include "common/colony_fixture.h"

namespace {

class RunSummaryTest : public testing_support::ColonyTest {
 protected:
  std::string Row(const colony::RunSummary& summary, std::uint64_t seed, long long ticks) {
    return platform::CsvRow<colony::SummaryRecord>(colony::kSummaryFields,
                                                   summary.Record(seed, ticks, world));
  }
};

TEST_F(RunSummaryTest, PeaksAndDieOutsFollowTheCountsTickByTick) {
  // Bugs, cubs, slaves, hunters after ticks 1..6.
  const std::vector<colony::World::TrueCounts> ticks = {
      {0, 4, 60, 60}, {0, 7, 0, 61}, {0, 7, 2, 61}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 3, 0}};
  colony::RunSummary summary;
  for (std::size_t t = 0; t < ticks.size(); ++t) {
    world.true_counts = ticks[t];
    summary.Observe(static_cast<long long>(t + 1), world.true_counts);
  }
  world.true_counts.created = 1234;
  world.skipped_creations = 5;
  EXPECT_EQ(platform::CsvHeader<colony::SummaryRecord>(colony::kSummaryFields),
            "seed,ticks,bugs,cubs,slaves,hunters,peak_bugs,peak_bugs_tick,peak_cubs,"
            "peak_cubs_tick,peak_slaves,peak_slaves_tick,peak_hunters,peak_hunters_tick,"
            "bugs_died_out,cubs_died_out,slaves_died_out,hunters_died_out,created,"
            "skipped_creations");
  // Bugs never lived: peak 0 from tick 1, no die-out. Cubs peak first at tick 2 and die out in
  // tick 5. Slaves fell to 0 twice and live at the end. Hunters die out in tick 4.
  EXPECT_EQ(Row(summary, 18446744073709551615ull, 6),
            "18446744073709551615,6,0,0,3,0,0,1,7,2,60,1,61,2,,5,,4,1234,5");
  world.true_counts.slaves = 0;
  summary.Observe(7, world.true_counts);
  // Slaves now died out in tick 7, their last fall.
  EXPECT_EQ(Row(summary, 1, 7), "1,7,0,0,0,0,0,1,7,2,60,1,61,2,,5,7,4,1234,5");
}

}  // namespace
