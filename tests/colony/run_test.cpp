/*
 * Runs the colony as a whole, from start-up through single ticks to long runs, and checks the
 * creature lists, calendar, counts, graph and heap. Tests on the fixture call StartUp and Tick on
 * its world directly, and the calendar test ticks without a start-up. The others build a
 * Simulation, whose constructor already populates the colony, so Step can follow at once. Seeds
 * are fixed wherever a result depends on the random draws.
 */
#include <gtest/gtest.h>

#include "colony/phases.h"
#include "colony/simulation.h"
#include "common/colony_fixture.h"
#include "platform/halt.h"

namespace {

using testing_support::ColonyTest;

class RunTest : public ColonyTest {};

TEST_F(RunTest, StartUpMakesSixtySlavesThenSixtyHuntersInTheirBand) {
  colony::StartUp(world);
  const auto prey = Members(world.PreyList);
  const auto hunters = Members(world.HunterList);
  ASSERT_EQ(prey.size(), 60u);
  ASSERT_EQ(hunters.size(), 60u);
  // The counter ends one above the 120 individuals made, whose numbers start at 1.
  EXPECT_EQ(world.CreatedCount, 121);
  for (auto* c : prey) {
    EXPECT_NE(dynamic_cast<colony::Slave*>(c), nullptr);
    EXPECT_LE(c->Id, 60);
  }
  for (auto* c : hunters) EXPECT_GT(c->Id, 60);
  for (const auto& list : {prey, hunters}) {
    for (auto* c : list) {
      EXPECT_TRUE(c->Y >= 200 && c->Y <= 249) << c->Y;
      EXPECT_TRUE(c->X >= 50 && c->X <= 549) << c->X;
      EXPECT_EQ(screen.GetPixel(c->X, c->Y), 0);  // not drawn before they first live
    }
  }
  // New members go in at the head, so the back of the list is the first one made.
  EXPECT_EQ(prey.back()->Id, 1);
  EXPECT_TRUE(world.start_up_done);
}

TEST(RunStartUp, DrawsTheRowBeforeTheColumn) {
  const colony::Simulation sim({.seed = 5});
  // A second generator with the same seed replays the first two draws; swapping them would give
  // other coordinates.
  platform::Random b(5);
  const colony::World& world = sim.world();
  const int first_row = 200 + b.Next(50);
  const int first_column = 50 + b.Next(500);
  const colony::Creature* first = world.PreyList.Head->Item;
  for (auto* n = world.PreyList.Head; n != nullptr; n = n->Next) first = n->Item;  // the oldest
  EXPECT_EQ(first->Y, first_row);
  EXPECT_EQ(first->X, first_column);
}

TEST_F(RunTest, TheCalendarFollowsItsTable) {
  const struct {
    int tick, day, year;
  } shown[] = {{1, 1, 0},   {2, 2, 0},   {363, 363, 0}, {364, 364, 1},
               {365, 0, 1}, {366, 1, 1}, {730, 0, 2},   {731, 1, 2}};
  int next = 0;
  // The year turns at day 364, one tick before the day wraps to 0. The table's last row must be
  // the loop's last tick, or shown[next] would be read past its end.
  for (int tick = 1; tick <= 731; ++tick) {
    // What UpdatePanel sees is the calendar before this tick's step.
    if (tick == shown[next].tick) {
      EXPECT_EQ(world.Day, shown[next].day) << tick;
      EXPECT_EQ(world.Year, shown[next].year) << tick;
      ++next;
    }
    colony::Tick(world);
  }
  // Proves that no row was passed over.
  EXPECT_EQ(next, 8);
}

TEST_F(RunTest, ATickUpdatesTheCountsAndTheGraph) {
  colony::StartUp(world);
  colony::Tick(world);
  EXPECT_EQ(world.SlaveCount + world.BugCount + world.CubCount, 60);
  EXPECT_LE(world.HunterCount, 60);
  EXPECT_EQ(world.GraphTick, 1);
  EXPECT_EQ(screen.GetPixel(20, 383), 12);  // 60 slaves: height 7
  EXPECT_EQ(screen.GetPixel(20, 343), 15);
}

std::uint64_t HashAfter(std::uint64_t seed, int ticks) {
  colony::Simulation sim({.seed = seed});
  sim.Step(ticks);
  // The low 16 bits of the creation count are folded into the top 16 bits of the screen hash, so
  // runs that look alike but created different numbers still differ.
  return sim.screen().Hash() ^
         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(sim.world().CreatedCount)) << 48);
}

TEST(RunDeterminism, TheSameSeedGivesTheSameWorld) {
  EXPECT_EQ(HashAfter(11, 600), HashAfter(11, 600));
  EXPECT_NE(HashAfter(11, 600), HashAfter(12, 600));
}

TEST(RunAtTheHeapLimit, AStartUpColonyThatDoesNotFitIsAHeapOverflow) {
  try {
    // Room for about 100 individuals with their nodes.
    colony::Simulation sim({.heap_bytes = 100 * 64});
    // Reached only if the constructor does not throw: 120 individuals are needed.
    FAIL() << "the colony fitted";
  } catch (const platform::Halt& halt) {
    EXPECT_EQ(halt.Code(), 203);
  }
}

TEST(RunAtTheHeapLimit, OnceRunningAFullHeapSkipsCreationsAndTheRunGoesOn) {
  colony::Parameters params = colony::kFixedParameters;
  params.BugLifeSpan = 60;  // quick growing up: many unguarded creations
  params.CubLifeSpan = 60;
  colony::Simulation sim({.parameters = params, .seed = 3, .heap_bytes = 200 * 1024});
  colony::World& world = sim.world();
  platform::Heap& heap = world.heap;
  // The tick cap ends the loop even if the young never reach 200.
  for (int t = 0; t < 3000 && world.BugCount + world.CubCount < 200; ++t) sim.Step();
  ASSERT_GT(world.BugCount + world.CubCount, 0);
  // Take every byte that is left, then keep ticking: growing up and marking find no room.
  std::vector<void*> filler;
  while (void* block = heap.TryAllocate(16)) filler.push_back(block);
  const std::size_t blocks = heap.BlocksInUse();
  sim.Step(300);
  EXPECT_GT(world.skipped_creations, 0u);
  // Nothing half-made: every member has its node, and the counts are the members.
  std::size_t members = 0;
  for (auto* n = world.PreyList.Head; n != nullptr; n = n->Next) ++members;
  EXPECT_EQ(members, static_cast<std::size_t>(world.BugCount + world.CubCount + world.SlaveCount));
  std::size_t hunters = 0, marks = 0;
  for (auto* n = world.HunterList.Head; n != nullptr; n = n->Next) ++hunters;
  for (auto* n = world.KillMarks.Head; n != nullptr; n = n->Next) ++marks;
  // Each member or mark holds two blocks, itself and its node. A creation that got only the first
  // would leave the total one too high.
  EXPECT_EQ(heap.BlocksInUse(), filler.size() + 2 * (members + hunters + marks));
  // Deaths may free blocks for reuse, but the total cannot pass the full level.
  EXPECT_LE(heap.BlocksInUse(), blocks);
}

}  // namespace
