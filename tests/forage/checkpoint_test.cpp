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

}  // namespace
