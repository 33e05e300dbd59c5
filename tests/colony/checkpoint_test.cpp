// A saved run built again is the run that never stopped: the same rows tick after tick, the
// same screens, the same summary and, at the end, the same whole state; and a state that does
// not fit a run is refused without a crash.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "colony/simulation.h"
#include "colony/stats_file.h"
#include "colonyfix/rules.h"
#include "platform/halt.h"
#include "platform/state.h"

namespace {

struct Scenario {
  const char* name;
  colony::Setup setup;
  int at;     // the tick the checkpoint is taken after
  int ticks;  // the straight run's
};

colony::Parameters HunterHeavy() {
  return {500, 500, 1200, 2000, 75, 150, 200, 100, 20, 3, 40};
}

std::vector<Scenario> Scenarios() {
  return {
      {"ColonyShipped", {.seed = 2}, 1500, 3000},
      // Hundreds of hunters and their kill marks at the checkpoint.
      {"ColonyHunterHeavy", {.parameters = HunterHeavy(), .seed = 3}, 2500, 2700},
      {"Colonyfix", {.rules = colonyfix::kRules, .seed = 1}, 1500, 3000},
      {"Colonyfix4MiB", {.rules = colonyfix::kRules, .seed = 2, .heap_bytes = 4 << 20}, 1000, 2000},
      {"ColonyHeapFull", {.seed = 5, .heap_bytes = 200 * 1024}, 1000, 2000},
  };
}

// Every row of ticks from..to, as the statistics file writes them.
std::string Rows(colony::Simulation& sim, int to) {
  std::FILE* f = std::tmpfile();
  while (sim.tick() < to) {
    sim.Step();
    colony::WriteStatsRow(f, sim.row());
  }
  std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  return text;
}

std::unique_ptr<colony::Simulation> Restored(const colony::Rules& rules,
                                             const std::vector<std::uint8_t>& state) {
  platform::StateReader in(state);
  auto sim = colony::Simulation::Restore(rules, in);
  in.End();
  return sim;
}

class Resume : public testing::TestWithParam<Scenario> {};

TEST_P(Resume, GoesOnAsTheRunThatNeverStopped) {
  const Scenario& s = GetParam();
  colony::Simulation straight(s.setup);
  const std::string first_half = Rows(straight, s.at);
  const std::vector<std::uint8_t> saved = straight.Save();
  const std::string second_half = Rows(straight, s.ticks);

  const auto resumed = Restored(s.setup.rules, saved);
  EXPECT_EQ(resumed->tick(), s.at);
  ASSERT_GT(resumed->counts().Alive(), 0);
  // Saving what was restored gives the same bytes: nothing is lost or made up on the way.
  EXPECT_EQ(resumed->Save(), saved);
  EXPECT_EQ(Rows(*resumed, s.ticks), second_half);
  EXPECT_EQ(resumed->screen().Hash(), straight.screen().Hash());
  EXPECT_EQ(resumed->SummaryRow(), straight.SummaryRow());
  EXPECT_EQ(resumed->Save(), straight.Save());
  EXPECT_FALSE(first_half.empty());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Resume, testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Resume, AStateSavedRightAfterTheStartUpGoesOnToo) {
  colony::Simulation straight({.seed = 9});
  const auto resumed = Restored(colony::kColonyRules, straight.Save());
  straight.Step(200);
  resumed->Step(200);
  EXPECT_EQ(resumed->Save(), straight.Save());
}

// Cut anywhere, or with a byte changed in a field that a run cannot hold, a state is refused
// as such: never read past its end, never a block of the heap freed twice.
TEST(Resume, AStateThatDoesNotFitARunIsRefused) {
  colony::Simulation sim({.seed = 4, .heap_bytes = 256 * 1024});
  sim.Step(700);
  const std::vector<std::uint8_t> saved = sim.Save();
  for (std::size_t cut = 0; cut < saved.size(); cut += saved.size() / 97 + 1) {
    const std::vector<std::uint8_t> part(saved.begin(), saved.begin() + cut);
    EXPECT_THROW(Restored(colony::kColonyRules, part), platform::BadState) << cut;
  }
  std::vector<std::uint8_t> longer = saved;
  longer.push_back(0);
  EXPECT_THROW(Restored(colony::kColonyRules, longer), platform::BadState);
  // Every byte from the end of the screen on holds the generator, the heap, the lists: any
  // value there either fits a run or is refused.
  const std::size_t lists_from = saved.size() - saved.size() / 3;
  for (std::size_t at = lists_from; at < saved.size(); at += 101) {
    std::vector<std::uint8_t> changed = saved;
    changed[at] ^= 0x5A;
    try {
      auto restored = Restored(colony::kColonyRules, changed);
      restored->Step(3);
    } catch (const platform::BadState&) {
    }
  }
}

// The state with the little-endian `bytes`-byte field at `at` set to `value`.
std::vector<std::uint8_t> WithField(std::vector<std::uint8_t> state, std::size_t at, int bytes,
                                    std::uint64_t value) {
  for (int i = 0; i < bytes; ++i) state[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return state;
}

// Where the fields of a saved colony stand: its tag, the seed, the eleven parameters, the heap,
// the tick, the year and day shown; after the summary, the world's counters.
constexpr std::size_t kParametersAt = 4 + 8, kTickAt = kParametersAt + 22 + 8,
                      kShownDayAt = kTickAt + 8 + 2, kWorldAt = kShownDayAt + 2 + 4 + 4 * 33 + 4,
                      kWorldDayAt = kWorldAt + 2 * 2, kStartUpDoneAt = kWorldAt + 12 * 2;

// A field that no run ever holds is refused, naming it: a tick at the last one the count holds
// (no step could follow, where one would overflow), a day outside the year, a run saved before
// its start-up, and in colonyfix parameters other than its fixed set.
TEST(Resume, AFieldNoRunHoldsIsRefusedNamingIt) {
  colony::Simulation colony({.seed = 4});
  colony.Step(20);
  const std::vector<std::uint8_t> saved = colony.Save();
  colony::Simulation fixed({.rules = colonyfix::kRules, .seed = 4});
  fixed.Step(20);
  const std::vector<std::uint8_t> fixed_saved = fixed.Save();
  ASSERT_EQ(saved[kStartUpDoneAt], 1);
  ASSERT_EQ(saved[kWorldDayAt], 21);
  ASSERT_EQ(saved[kShownDayAt], 20);
  const struct {
    const char* what;
    const colony::Rules& rules;
    std::vector<std::uint8_t> state;
    const char* says;
  } cases[] = {
      {"the last tick", colony::kColonyRules, WithField(saved, kTickAt, 8, INT64_MAX), "a tick"},
      {"a negative tick", colony::kColonyRules, WithField(saved, kTickAt, 8, UINT64_MAX), "a tick"},
      {"day 365 shown", colony::kColonyRules, WithField(saved, kShownDayAt, 2, 365), "a day 365"},
      {"day -1", colony::kColonyRules, WithField(saved, kWorldDayAt, 2, 0xFFFF), "a day -1"},
      {"a peak below none", colony::kColonyRules, WithField(saved, kShownDayAt + 2 + 4, 8, -2),
       "a peak -2"},
      {"before its start-up", colony::kColonyRules, WithField(saved, kStartUpDoneAt, 1, 0),
       "before its start-up"},
      {"colonyfix with other parameters", colonyfix::kRules,
       WithField(fixed_saved, kParametersAt + 3 * 2, 2, 2000),
       "HunterLifeSpan 2000 where it is fixed at 600"},
      {"a colony's run of other parameters under colonyfix", colonyfix::kRules,
       colony::Simulation({.parameters = HunterHeavy()}).Save(),
       "HunterLifeSpan 2000 where it is fixed at 600"},
  };
  for (const auto& c : cases) {
    try {
      Restored(c.rules, c.state);
      ADD_FAILURE() << c.what << " was taken";
    } catch (const platform::BadState& bad) {
      EXPECT_NE(std::string(bad.what()).find(c.says), std::string::npos)
          << c.what << ": " << bad.what();
    }
  }
  // Colony's own parameters are any values; colonyfix's run is one of the colony's too.
  EXPECT_NO_THROW(Restored(colony::kColonyRules, WithField(saved, kParametersAt, 2, 0x8000)));
  EXPECT_NO_THROW(Restored(colonyfix::kRules, fixed_saved));
}

// A run one tick from the last the count holds takes that tick and no more: the count never
// wraps to a negative tick, which no checkpoint could hold.
TEST(Resume, TheTickCountNeverPassesItsLargest) {
  colony::Simulation sim({.seed = 6});
  sim.Step(3);
  const auto late = Restored(colony::kColonyRules,
                             WithField(sim.Save(), kTickAt, 8, colony::Simulation::kMostTicks - 1));
  late->Step(5);
  EXPECT_EQ(late->tick(), colony::Simulation::kMostTicks);
  EXPECT_EQ(late->row().tick, colony::Simulation::kMostTicks);
}

TEST(Resume, TheRestoredHeapRefusesWhatAStartUpWouldRefuse) {
  // The heap of the state is the one it was saved with, whatever heap the restoring side uses
  // by default: a colony that filled a small heap keeps skipping its creations.
  colony::Simulation sim({.seed = 5, .heap_bytes = 200 * 1024});
  sim.Step(1500);
  const auto resumed = Restored(colony::kColonyRules, sim.Save());
  EXPECT_EQ(resumed->heap().CapacityBytes(), 200u * 1024);
  EXPECT_EQ(resumed->setup().heap_bytes, 200u * 1024);
  EXPECT_EQ(resumed->heap().FreeUnitsAboveTop(), sim.heap().FreeUnitsAboveTop());
  EXPECT_EQ(resumed->world().skipped_creations, sim.world().skipped_creations);
}

}  // namespace
