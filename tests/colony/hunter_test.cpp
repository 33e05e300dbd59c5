/*
 * Tests how hunters are set up, aim, feed, mate, die and breed. The cases place prey as list
 * members when the search for a bug is under test, and as bare pixels when Check or LookForMate
 * is, since those two respond to screen colours. Scripted draws pin exact results; other tests let
 * the generator run and check ranges. Creatures are made row first, while screen pixels and
 * targets are given column first.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "colony/rules.h"
#include "common/colony_fixture.h"
#include "support/memory_guard.h"

namespace {

using colony::Bug;
using colony::Hunter;
using platform::Screen;
using testing_support::ColonyTest;

// GoogleTest builds a new fixture object for each test, so changed parameters do not carry over
// between tests. Within one test they do, which is why the looped cases below reset lists, screen
// or script themselves.
class HunterTest : public ColonyTest {
 protected:
  // A bug that stays put for these tests; only its point and colour matter to hunters.
  Bug* BugAt(std::int16_t y, std::int16_t x) { return Make<Bug>(world.PreyList, y, x); }
};

TEST_F(HunterTest, InitDrawsGestationThenLifeSpanThenAims) {
  // Each wander draw is below 40 and is shifted by -20: 0 gives column 100 - 20 + 0 = 80, and 39
  // gives row 200 - 20 + 39 = 219.
  Script().Ints({42, 555, 0, 39});
  Hunter* h = Make<Hunter>(world.HunterList, 200, 100);
  EXPECT_EQ(script.Bounds(), (std::vector<int>{100, 600, 40, 40}));
  EXPECT_EQ(h->Gestation, 42);
  EXPECT_EQ(h->LifeSpan, 555);
  EXPECT_EQ(h->Colour, 15);
  EXPECT_EQ(h->MatureAge, 150);
  // No bug in sight: a wander point, column drawn first, from the hunter's own point.
  EXPECT_EQ(h->TargetX, 80);
  EXPECT_EQ(h->TargetY, 219);
}

TEST_F(HunterTest, WanderTargetStaysInTheBoxAroundThePoint) {
  for (int i = 0; i < 200; ++i) {
    Hunter* h = Make<Hunter>(world.HunterList, 200, 100);
    ASSERT_TRUE(h->TargetX >= 80 && h->TargetX <= 119) << h->TargetX;
    ASSERT_TRUE(h->TargetY >= 180 && h->TargetY <= 219) << h->TargetY;
  }
}

TEST_F(HunterTest, SightRangeIsStrict) {
  const struct {
    std::int16_t range, bug_dx;
    bool chased;
  } cases[] = {{10, 10, false}, {10, 9, true},  {40, 39, true}, {40, 40, false},
               {0, 0, false},   {-5, 1, false}, {1, 0, true}};
  for (const auto& c : cases) {
    world.params.HunterSightRange = c.range;
    // Empties the list first, or the bug of an earlier case could be found instead of this one.
    world.PreyList.Done(heap);
    BugAt(300, static_cast<std::int16_t>(300 + c.bug_dx));
    // tx and ty go in as the searching point and come back as the target.
    std::int16_t tx = 300, ty = 300;
    Script().Ints({39, 39});  // the wander draws, should there be any
    world.PreyList.NearestBug(world, tx, ty);
    // With the bug on the searching point (range 1, distance 0) the target equals the start. The
    // scripted wander would give 300 - 20 + 39 = 319, so the two outcomes stay distinct.
    const bool chased = tx == 300 + c.bug_dx && ty == 300;
    EXPECT_EQ(chased, c.chased) << "range " << c.range << " distance " << c.bug_dx;
    if (!c.chased) {
      EXPECT_EQ(tx, 319);
      EXPECT_EQ(ty, 319);
    }
    // A chase uses no wander draws and leaves both 39s unread, so the script is detached and
    // cleared before the next case.
    random.UseScript(nullptr);
    script = {};
  }
}

TEST_F(HunterTest, OnlyBugsAreChasedAndTiesGoToTheNewest) {
  world.params.CubLifeSpan = 100;
  BugAt(300, 310);                              // older, distance 10
  Make<colony::Cub>(world.PreyList, 300, 301);  // nearer, but a cub
  BugAt(310, 300);                              // newer, distance 10 too
  std::int16_t tx = 300, ty = 300;
  world.PreyList.NearestBug(world, tx, ty);
  // The newer bug is at row 310, column 300, so only the row changes; the older one would have
  // given column 310, row 300.
  EXPECT_EQ(tx, 300);
  EXPECT_EQ(ty, 310);
}

TEST_F(HunterTest, CheckMarksEveryPreyPixelAroundIt) {
  Hunter* h = Make<Hunter>(world.HunterList, 100, 100);
  screen.PutPixel(99, 100, 2);   // left: a bug
  screen.PutPixel(101, 101, 3);  // below right: a cub
  screen.PutPixel(100, 99, 12);  // above: a slave
  screen.PutPixel(101, 99, 15);  // another hunter is not prey
  screen.PutPixel(99, 99, 4);    // nor is anything else
  h->Check(world);
  EXPECT_TRUE(h->Fed);
  std::vector<std::pair<int, int>> marks;  // (x, y), newest first
  for (auto* n = world.KillMarks.Head; n != nullptr; n = n->Next)
    marks.push_back({n->Item->X, n->Item->Y});
  // Columns outer, rows inner: (99,100), then (100,99), then (101,101); newest first.
  EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{101, 101}, {100, 99}, {99, 100}}));
}

TEST_F(HunterTest, CheckMarksThePreyPixelsOfItsBlockOnEveryPoint) {
  // A screen strewn with every colour, so that blocks hold prey, other colours and colours one
  // bit from the prey's; a hunter on every point of a band across the screen, its edges and
  // beyond them marks exactly the prey pixels of its block, columns outer and rows inner.
  unsigned seed = 5;
  for (int y = 0; y < Screen::kHeight; ++y)
    for (int x = 0; x < Screen::kWidth; ++x) {
      // Unsigned arithmetic wraps by definition, so the pattern is the same on every run. The
      // higher bits are used because the low bits of such a generator repeat quickly. About two
      // pixels in ten are written, with a colour from 0 to 15.
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 10 < 2) screen.PutPixel(x, y, static_cast<int>(seed >> 24) & 15);
    }
  Hunter* h = Make<Hunter>(world.HunterList, 0, 0);
  const auto prey = [](int p) { return p == 2 || p == 3 || p == 12; };
  // Column or row -2 puts the whole block off the screen (-3 to -1), -1 lets it touch the edge,
  // and 0 has it straddle the edge.
  for (int y : {-2, -1, 0, 1, 2, 240, 241, 477, 478, 479, 480, 481})
    for (int x = -2; x < Screen::kWidth + 2; ++x) {
      std::vector<std::pair<int, int>> expected;  // (x, y), newest first
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if (prey(screen.GetPixel(x + dx, y + dy)))
            expected.insert(expected.begin(), {x + dx, y + dy});
      h->X = static_cast<std::int16_t>(x);
      h->Y = static_cast<std::int16_t>(y);
      // One hunter serves every point, so Fed is cleared to make it report this block alone.
      h->Fed = false;
      h->Check(world);
      std::vector<std::pair<int, int>> marks;
      for (auto* n = world.KillMarks.Head; n != nullptr; n = n->Next)
        marks.push_back({n->Item->X, n->Item->Y});
      ASSERT_EQ(marks, expected) << "at (" << x << ", " << y << ")";
      ASSERT_EQ(h->Fed, !expected.empty()) << "at (" << x << ", " << y << ")";
      // Without this purge the marks of earlier points would still be in the list at the next
      // comparison.
      world.KillMarks.Purge(heap);
    }
}

TEST_F(HunterTest, AHunterWithNoPreyAroundIsNotFed) {
  Hunter* h = Make<Hunter>(world.HunterList, 100, 100);
  screen.PutPixel(102, 100, 2);  // two columns away
  h->Check(world);
  EXPECT_FALSE(h->Fed);
  EXPECT_EQ(MarkCount(world.KillMarks), 0);
}

TEST_F(HunterTest, FedHuntersMateWithWhiteNeighboursAndMoreThanThreeKill) {
  // Fed gates both outcomes: eight white neighbours do nothing to an unfed hunter. Three still
  // only mate; the fourth also crowds.
  const struct {
    bool fed;
    int white;
    bool mated, crowded;
  } cases[] = {{true, 0, false, false}, {true, 1, true, false}, {true, 3, true, false},
               {true, 4, true, true},   {true, 8, true, true},  {false, 8, false, false}};
  const int around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (const auto& c : cases) {
    screen.Clear();
    Hunter* h = Make<Hunter>(world.HunterList, 100, 100);
    h->Age = 200;
    h->Fed = c.fed;
    for (int i = 0; i < c.white; ++i) screen.PutPixel(100 + around[i][0], 100 + around[i][1], 15);
    h->LookForMate(world);
    EXPECT_EQ(h->Mated, c.mated) << c.white;
    // Life spans are drawn below 600, as the first test's bounds show, so an age of 601 is past
    // any of them.
    EXPECT_EQ(h->Age, c.crowded ? 601 : 200) << c.white;
    EXPECT_FALSE(h->Fed);
  }
}

TEST_F(HunterTest, ACrowdedHunterIsDrawnBlackStepsOnceMoreAndIsRemoved) {
  Hunter* h = Make<Hunter>(world.HunterList, 100, 100);
  h->LifeSpan = 500;
  // Past the MatureAge of 150, so Live gets as far as looking for a mate.
  h->Age = 200;
  h->Fed = true;
  const int around[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& p : around) screen.PutPixel(100 + p[0], 100 + p[1], 15);
  h->Live(world);
  EXPECT_EQ(h->Age, 601);
  // Crowding takes two steps to remove a hunter: the first Live only sets the age and the black
  // colour, and the purge keeps it because Dead is unset. The second Live sets Dead, and the next
  // purge drops it.
  EXPECT_FALSE(h->Dead);
  EXPECT_EQ(h->Colour, 0);
  EXPECT_EQ(screen.GetPixel(h->X, h->Y), 0);
  world.HunterList.PurgeAndCensus(world);
  ASSERT_EQ(world.HunterList.Head->Item, h);
  h->Live(world);
  EXPECT_TRUE(h->Dead);
  world.HunterList.PurgeAndCensus(world);
  EXPECT_EQ(world.HunterList.Head, nullptr);
}

TEST_F(HunterTest, FedBeforeMaturityStaysFedUntilItsFirstLookForMate) {
  Hunter* h = Make<Hunter>(world.HunterList, 100, 100);
  h->LifeSpan = 500;
  h->MatureAge = 5;
  h->Fed = true;
  for (int t = 0; t < 5; ++t) {
    screen.PutPixel(h->X, h->Y, 0);
    h->Move(world);
    EXPECT_TRUE(h->Fed) << "age " << h->Age;
  }
  // With MatureAge 5, five moves leave Fed set and the sixth looks for a mate, which clears it.
  h->Move(world);
  EXPECT_FALSE(h->Fed);
}

TEST_F(HunterTest, HunterLifeSpanOneOrZeroDiesInTheFirstStep) {
  for (std::int16_t span : {0, 1}) {
    world.params.HunterLifeSpan = span;
    Hunter* h = Make<Hunter>(world.HunterList, 100, 100);
    // A draw below 1 can only be 0, and a parameter of 0 ends in the same life span.
    EXPECT_EQ(h->LifeSpan, 0);
    h->Live(world);
    EXPECT_TRUE(h->Dead);
  }
}

TEST_F(HunterTest, ALitterLandsAroundTheParentUnlessMemoryIsLow) {
  const int spread = world.rules.hunter_litter_spread;
  for (std::int16_t litter : {3, 0, -1}) {
    world.params.HunterLitter = litter;
    world.HunterList.Done(heap);
    Hunter* parent = Make<Hunter>(world.HunterList, 200, 100);
    const std::int16_t created = world.CreatedCount;
    parent->Breed(world);
    // Under the fixed litter rule the parameter is ignored and three are born; otherwise a
    // negative litter counts as none.
    const int expected = world.rules.fixed_hunter_litter ? 3 : std::max<int>(0, litter);
    EXPECT_EQ(world.CreatedCount - created, expected) << litter;
    for (auto* m : Members(world.HunterList)) {
      // The newest members come first, so all the young are met before the parent.
      if (m == parent) break;
      EXPECT_TRUE(m->Y >= 200 - spread && m->Y < 200 + spread) << m->Y;
      EXPECT_TRUE(m->X >= 100 - spread && m->X < 100 + spread) << m->X;
    }
  }
  Hunter* parent = Make<Hunter>(world.HunterList, 200, 100);
  while (!support::LowMemory(heap)) heap.Allocate(16);
  const std::int16_t created = world.CreatedCount;
  parent->Breed(world);
  EXPECT_EQ(world.CreatedCount, created);
}

TEST_F(HunterTest, YoungAreDrawnRowFirstFromTheSpread) {
  world.params.HunterLitter = 1;
  // Made before the script is attached, so the parent's own draws are not recorded and the first
  // bound belongs to the young's row.
  Hunter* parent = Make<Hunter>(world.HunterList, 200, 100);
  const int spread = world.rules.hunter_litter_spread;
  // Row, column, then the young's own gestation, life span and wander draws.
  Script().Ints({0, 2 * spread - 1, 0, 0, 0, 0});
  parent->Breed(world);
  Hunter* young = static_cast<Hunter*>(world.HunterList.Head->Item);
  // Row draw 0 gives 200 - spread, the lowest row; column draw 2 * spread - 1 gives 100 + spread -
  // 1, the highest column.
  EXPECT_EQ(young->Y, 200 - spread);
  EXPECT_EQ(young->X, 100 + spread - 1);
  EXPECT_EQ(script.Bounds()[0], 2 * spread);
}

}  // namespace
