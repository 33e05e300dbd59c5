// The 16-bit counters of a long or crowded run wrap in two's complement, as the panel shows
// them, and nothing lands outside the screen; the sanitizer build proves no signed overflow.
#include <gtest/gtest.h>

#include "colony/panel.h"
#include "colony/phases.h"
#include "colony/simulation.h"
#include "common/colony_fixture.h"
#include "support/memory_guard.h"

namespace {

using testing_support::ColonyTest;

class WrapTest : public ColonyTest {
 protected:
  WrapTest() : ColonyTest(4 * 1024 * 1024) {}
};

TEST_F(WrapTest, TheCreatedCountWrapsPast32767) {
  world.CreatedCount = 32766;
  auto* a = Make<colony::Slave>(world.PreyList, 200, 200);
  auto* b = Make<colony::Slave>(world.PreyList, 200, 202);
  auto* c = Make<colony::Hunter>(world.HunterList, 200, 204);
  EXPECT_EQ(a->Id, 32766);
  EXPECT_EQ(b->Id, 32767);
  EXPECT_EQ(c->Id, -32768);
  EXPECT_EQ(world.CreatedCount, -32767);
}

TEST_F(WrapTest, ACensusOfMoreThan32767BugsWrapsTheCount) {
  for (int i = 0; i < 32768 + 5; ++i) Make<colony::Bug>(world.PreyList, 300, 300);
  world.PreyList.PurgeAndCensus(world);
  EXPECT_EQ(world.BugCount, -32768 + 5);
  // The panel shows the wrapped count; a count that reads as negative leaves the height alone.
  world.BugHeight = 17;
  colony::UpdatePanel(world);
  EXPECT_EQ(world.BugHeight, 17);
}

TEST_F(WrapTest, TheGraphIsClippedAtTheRightEdgeAndWhileTheTickReadsNegative) {
  const struct {
    std::int16_t tick_before;
    std::int16_t tick_after;
    int x;  // where the points land; off the screen when outside 0..639
  } cases[] = {{6198, 6199, 639}, {6199, 6200, 640}, {32767, -32768, -3256}, {-201, -200, 0}};
  for (const auto& c : cases) {
    screen.Clear();
    world.GraphTick = c.tick_before;
    world.BugCount = 100;  // height 10 at y 460
    world.Day = 2;         // no year line
    colony::UpdatePanel(world);
    EXPECT_EQ(world.GraphTick, c.tick_after);
    int drawn = 0;
    for (int x = 0; x < platform::Screen::kWidth; ++x) drawn += screen.GetPixel(x, 460) != 0;
    const bool on_screen = c.x >= 0 && c.x < platform::Screen::kWidth;
    EXPECT_EQ(drawn, on_screen ? 1 : 0) << c.tick_before;
    if (on_screen) {
      EXPECT_EQ(screen.GetPixel(c.x, 460), colony::kBugColour) << c.tick_before;
    }
  }
}

TEST_F(WrapTest, TheCalendarGoesPastYear32767) {
  world.Day = 363;
  world.Year = 32767;
  colony::Tick(world);  // an empty world: only the panel and the calendar move
  EXPECT_EQ(world.Day, 364);
  EXPECT_EQ(world.Year, -32768);
  for (int t = 0; t < 365; ++t) colony::Tick(world);
  EXPECT_EQ(world.Day, 364);
  EXPECT_EQ(world.Year, -32767);
}

// Every list's Done gives back every block it holds: after a run the heap is whole again, also
// after a run that filled it.
TEST(RunLeaks, AColonyRunGivesTheWholeHeapBack) {
  colony::Simulation sim({.seed = 7, .heap_bytes = 256 * 1024});
  const platform::Heap& heap = sim.heap();
  bool filled = false;
  for (int t = 0; t < 1500; ++t) {
    sim.Step();
    filled |= sim.row().low_memory;
  }
  EXPECT_TRUE(filled);
  ASSERT_GT(heap.BlocksInUse(), 0u);
  sim.ShutDown();
  EXPECT_EQ(heap.BlocksInUse(), 0u);
  EXPECT_EQ(heap.FreeUnitsAboveTop() * platform::Heap::kGranule, heap.CapacityBytes());
}

}  // namespace
