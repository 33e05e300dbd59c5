// What the fixed-parameter build changes: its parameters, its hunter litters and its lean bands.
#include <gtest/gtest.h>

#include "colony/run.h"
#include "colonyfix/rules.h"
#include "common/colony_fixture.h"
#include "support/bands.h"
#include "support/memory_guard.h"

namespace {

using testing_support::ColonyTest;

// Of the draws 0..999, 601 now lead toward the target, 300 stay and 99 lead away, against 401, 400
// and 199 with the standard bands. A number outside 0..1000 comes back unchanged and puts a
// message on the screen.
TEST(FixedBuild, LeanBandsAre600And900) {
  const struct {
    std::int16_t n, band;
    bool error;
  } cases[] = {{0, 0, false},   {600, 0, false},  {601, 1, false},    {900, 1, false},
               {901, 2, false}, {1000, 2, false}, {1001, 1001, true}, {-1, -1, true}};
  for (const auto& c : cases) {
    platform::Screen s;
    EXPECT_EQ(support::LeanBand(s, c.n, colonyfix::kRules.lean_bands), c.band) << c.n;
    // Comparing whole screens also proves that a number in range draws nothing.
    platform::Screen message;
    if (c.error) message.OutTextXY(50, 10, "Case ERROR");
    EXPECT_EQ(s.Hash(), message.Hash()) << c.n;
  }
  platform::Screen s;
  EXPECT_EQ(support::DriftBand(s, 799), 1);  // the drift bands stay
  EXPECT_EQ(support::DriftBand(s, 800), 2);
}

TEST(FixedBuild, ParametersAreFixedAndNoFileIsRead) {
  const colony::Parameters p = colony::LoadParameters(colonyfix::kProgram, "/no/such/drive");
  EXPECT_EQ(p.BugLifeSpan, 500);
  EXPECT_EQ(p.CubLifeSpan, 500);
  EXPECT_EQ(p.SlaveLifeSpan, 1200);
  EXPECT_EQ(p.HunterLifeSpan, 600);
  EXPECT_EQ(p.SlaveMatureAge, 75);
  EXPECT_EQ(p.HunterMatureAge, 150);
  EXPECT_EQ(p.SlaveGestation, 200);
  EXPECT_EQ(p.HunterGestation, 100);
  EXPECT_EQ(p.SlaveLitter, 20);
  EXPECT_EQ(p.HunterLitter, 3);
  EXPECT_EQ(p.HunterSightRange, 40);
}

class FixedHunterTest : public ColonyTest {
 protected:
  // The rules are handed over when the world is built, but the parameters are set afterwards, once
  // the base class has made it.
  FixedHunterTest() : ColonyTest(256 * 1024, colonyfix::kRules) {
    world.params = colony::LoadParameters(colonyfix::kProgram, "");
  }
};

TEST_F(FixedHunterTest, ABreedingHunterAddsExactlyThreeYoungWithin20) {
  world.params.HunterLitter = 9;  // the fixed build does not ask
  for (int round = 0; round < 50; ++round) {
    // Empties the list, so each round starts with one new parent and the loop below meets this
    // round's young alone.
    world.HunterList.Done(heap);
    colony::Hunter* parent = Make<colony::Hunter>(world.HunterList, 200, 100);
    const std::int16_t created = world.CreatedCount;
    parent->Breed(world);
    ASSERT_EQ(world.CreatedCount - created, 3);
    // The newest members come first, so the three young are seen before the parent ends the loop.
    for (auto* m : Members(world.HunterList)) {
      if (m == parent) break;
      // The row is 200 - 20 plus a draw of 0..39, hence 180..219; the column likewise runs from 80
      // to 119.
      ASSERT_TRUE(m->Y >= 180 && m->Y <= 219) << m->Y;
      ASSERT_TRUE(m->X >= 80 && m->X <= 119) << m->X;
    }
  }
}

TEST_F(FixedHunterTest, NoYoungUnderLowMemory) {
  // The parent has to be made before the heap is filled.
  colony::Hunter* parent = Make<colony::Hunter>(world.HunterList, 200, 100);
  while (!support::LowMemory(heap)) heap.Allocate(16);
  const std::int16_t created = world.CreatedCount;
  parent->Breed(world);
  EXPECT_EQ(world.CreatedCount, created);
}

TEST_F(FixedHunterTest, YoungAreDrawnRowFirstFromRandom40) {
  colony::Hunter* parent = Make<colony::Hunter>(world.HunterList, 200, 100);
  // Six draws go to each of the three young, the row and column first. 0 and 39 give row 200 - 20
  // + 0 = 180 and column 100 - 20 + 39 = 119.
  Script().Ints({0, 39, 0, 0, 0, 0, 39, 0, 0, 0, 0, 0, 5, 5, 0, 0, 0, 0});
  parent->Breed(world);
  std::vector<std::pair<int, int>> young;  // (row, column), oldest first
  for (auto* m : Members(world.HunterList))
    if (m != parent) young.insert(young.begin(), {m->Y, m->X});
  EXPECT_EQ(young, (std::vector<std::pair<int, int>>{{180, 119}, {219, 80}, {185, 85}}));
  EXPECT_EQ(script.Bounds()[0], 40);
  EXPECT_EQ(script.Bounds()[1], 40);
}

TEST_F(FixedHunterTest, ASlaveLitterIsTwentyBugs) {
  colony::Slave* slave = Make<colony::Slave>(world.PreyList, 150, 250);
  const std::int16_t created = world.CreatedCount;
  slave->Breed(world);
  EXPECT_EQ(world.CreatedCount - created, 20);
}

// The distance is the straight line and must be below 40: (24, 32) is exactly 40 away and is
// ignored, while (23, 31), at about 38.6, is chased.
TEST_F(FixedHunterTest, SightRangeIs40) {
  for (const auto& [dx, dy, chased] :
       {std::tuple{39, 0, true}, {40, 0, false}, {24, 32, false}, {23, 31, true}}) {
    world.PreyList.Done(heap);
    Make<colony::Bug>(world.PreyList, static_cast<std::int16_t>(300 + dy),
                      static_cast<std::int16_t>(300 + dx));
    // tx and ty go in as the point to search from and come back as the bug's point when one is
    // near enough.
    std::int16_t tx = 300, ty = 300;
    world.PreyList.NearestBug(world, tx, ty);
    EXPECT_EQ(tx == 300 + dx && ty == 300 + dy, chased) << dx << "," << dy;
  }
}

TEST_F(FixedHunterTest, AnOvercrowdedHunterGetsAge601) {
  colony::Hunter* h = Make<colony::Hunter>(world.HunterList, 100, 100);
  // 200 is past the mature age of 150 and well below 601, so the new age can only come from
  // LookForMate.
  h->Age = 200;
  h->Fed = true;
  // The four diagonal neighbours are taken, which is what counts as overcrowded here.
  for (const auto& p : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
    screen.PutPixel(100 + p.first, 100 + p.second, 15);
  h->LookForMate(world);
  EXPECT_EQ(h->Age, 601);
  EXPECT_GT(h->Age, 599);  // above every hunter's life span
}

}  // namespace
