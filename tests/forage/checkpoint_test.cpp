// A saved forage run built again goes on as the run that never stopped, whether its population
// walks or is too large to step.
#include <gtest/gtest.h>

#include "forage/simulation.h"
#include "platform/state.h"

namespace {

std::unique_ptr<forage::Simulation> Restored(const std::vector<std::uint8_t>& state) {
  platform::StateReader in(state);
  auto sim = forage::Simulation::Restore(in, HERSHEY_FONT_DIR);
  in.End();
  return sim;
}

TEST(ForageResume, GoesOnAsTheRunThatNeverStopped) {
  const struct {
    std::int16_t population;
    int at, passes;
  } cases[] = {{300, 400, 1000}, {3000, 150, 300}, {3100, 3, 6}, {0, 2, 4}};
  for (const auto& c : cases) {
    forage::Simulation straight({.seed = 3, .font_dir = HERSHEY_FONT_DIR});
    straight.Populate(c.population, std::to_string(c.population));
    for (int i = 0; i < c.at; ++i) straight.Step();
    const std::vector<std::uint8_t> saved = straight.Save();
    const auto resumed = Restored(saved);
    EXPECT_EQ(resumed->Save(), saved) << c.population;
    for (int i = c.at; i < c.passes; ++i) {
      ASSERT_EQ(resumed->Step(), straight.Step()) << c.population;
    }
    EXPECT_EQ(resumed->passes(), straight.passes());
    EXPECT_EQ(resumed->builds(), straight.builds());
    EXPECT_EQ(resumed->Save(), straight.Save()) << c.population;
    // The closing figure shows the same free memory on the same screen.
    EXPECT_EQ(resumed->Finish(), straight.Finish());
    EXPECT_EQ(resumed->screen().Hash(), straight.screen().Hash()) << c.population;
  }
}

TEST(ForageResume, AStateThatDoesNotFitARunIsRefused) {
  forage::Simulation sim({.seed = 1, .font_dir = HERSHEY_FONT_DIR});
  sim.Populate(40);
  for (int i = 0; i < 50; ++i) sim.Step();
  const std::vector<std::uint8_t> saved = sim.Save();
  for (std::size_t cut = 0; cut < saved.size(); cut += saved.size() / 61 + 1)
    EXPECT_THROW(Restored({saved.begin(), saved.begin() + cut}), platform::BadState) << cut;
  // The foragers' records come last: any value there fits a run or is refused.
  for (std::size_t at = saved.size() - 40 * 18; at < saved.size(); at += 5) {
    std::vector<std::uint8_t> changed = saved;
    changed[at] ^= 0x7E;
    try {
      auto restored = Restored(changed);
      for (int i = 0; i < 3; ++i) restored->Step();
    } catch (const platform::BadState&) {
    }
  }
}

// A pass or build count at its largest (no pass could follow), or a built population whose
// foragers are fewer or more than its size, is refused naming it.
TEST(ForageResume, ACountNoRunHoldsIsRefused) {
  forage::Simulation sim({.seed = 2, .font_dir = HERSHEY_FONT_DIR});
  sim.Populate(30);
  for (int i = 0; i < 10; ++i) sim.Step();
  const std::vector<std::uint8_t> saved = sim.Save();
  // The tag, the seed, the heap, the two flags, then the counts and the population.
  constexpr std::size_t kPassesAt = 4 + 8 + 8 + 2, kBuildsAt = kPassesAt + 8,
                        kPopulationAt = kBuildsAt + 8;
  const auto with = [&](std::size_t at, int bytes, std::uint64_t value) {
    std::vector<std::uint8_t> state = saved;
    for (int i = 0; i < bytes; ++i) state.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    return state;
  };
  ASSERT_EQ(saved[kPassesAt], 10);
  ASSERT_EQ(saved[kPopulationAt], 30);
  const struct {
    const char* what;
    std::vector<std::uint8_t> state;
    const char* says;
  } cases[] = {
      {"the last pass", with(kPassesAt, 8, INT64_MAX), "a pass count"},
      {"the last build", with(kBuildsAt, 8, INT64_MAX), "a build count"},
      {"more foragers than the population", with(kPopulationAt, 2, 29),
       "30 foragers built for a population of 29"},
      {"fewer foragers than the population", with(kPopulationAt, 2, 31),
       "30 foragers built for a population of 31"},
  };
  for (const auto& c : cases) {
    try {
      Restored(c.state);
      ADD_FAILURE() << c.what << " was taken";
    } catch (const platform::BadState& bad) {
      EXPECT_NE(std::string(bad.what()).find(c.says), std::string::npos)
          << c.what << ": " << bad.what();
    }
  }
}

}  // namespace
