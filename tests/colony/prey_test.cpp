/*
 * Exercises the life of prey: construction from random draws, ageing, turning into the next stage,
 * mating, breeding and being caught. Each test puts creatures on world.PreyList, forces the moment
 * it needs by writing fields such as LifeSpan or Gestation, runs a step by hand and reads back
 * fields, pixels and counters. Mates are found by pixel colour, so tests paint a pixel instead of
 * placing a partner. Newborns go in at the head of the list, and the dead stay on it until
 * PurgeAndCensus. Make takes Y before X, while PutPixel and GetPixel take X before Y.
 */
#include <gtest/gtest.h>

#include "common/colony_fixture.h"
#include "support/memory_guard.h"

namespace {

using colony::Bug;
using colony::Cub;
using colony::Slave;
using testing_support::ColonyTest;

class PreyTest : public ColonyTest {};

TEST_F(PreyTest, ConstructorsDrawTheirValuesInOrder) {
  // The order of the draws is part of what is tested: life span, then the Y offset, then the X
  // offset. A draw of 4 puts TargetY at 200 - 10 + 4 = 194.
  Script().Ints({123, 4, 9});
  Bug* bug = Make<Bug>(world.PreyList, 200, 300);
  EXPECT_EQ(script.Bounds(), (std::vector<int>{500, 10, 10}));
  EXPECT_EQ(bug->LifeSpan, 123);
  EXPECT_EQ(bug->TargetY, 200 - 10 + 4);
  EXPECT_EQ(bug->TargetX, 300 - 10 + 9);
  EXPECT_EQ(bug->HomeY, 200);
  EXPECT_EQ(bug->HomeX, 300);
  EXPECT_EQ(bug->Colour, 2);
  EXPECT_EQ(bug->MatureAge, 999);
  EXPECT_EQ(bug->Gestation, 999);

  Script().Ints({7, 299, 19});
  Cub* cub = Make<Cub>(world.PreyList, 1, 1);
  // Bounds() goes on growing from one script to the next, so the bug's three draws are skipped
  // here and six draws are skipped for the slave.
  EXPECT_EQ(std::vector<int>(script.Bounds().begin() + 3, script.Bounds().end()),
            (std::vector<int>{500, 300, 20}));
  EXPECT_EQ(cub->LifeSpan, 7);
  // The cub draws X before Y, the reverse of the bug. 299 is the highest draw under a bound of
  // 300, so 100 + 299 = 399 is the far edge of its X range.
  EXPECT_EQ(cub->TargetX, 399);
  EXPECT_EQ(cub->TargetY, 119);
  EXPECT_EQ(cub->Colour, 3);

  Script().Ints({150, 1100, 0, 199});
  Slave* slave = Make<Slave>(world.PreyList, 1, 1);
  EXPECT_EQ(std::vector<int>(script.Bounds().begin() + 6, script.Bounds().end()),
            (std::vector<int>{200, 1200, 400, 200}));
  EXPECT_EQ(slave->Gestation, 150);
  EXPECT_EQ(slave->LifeSpan, 1100);
  EXPECT_EQ(slave->TargetX, 100);
  EXPECT_EQ(slave->TargetY, 319);
  EXPECT_EQ(slave->MatureAge, 75);
  EXPECT_EQ(slave->Colour, 12);
  // The count is 4 after three creations, so it does not start from 0 here; later tests compare it
  // with a value saved beforehand.
  EXPECT_EQ(world.CreatedCount, 4);
}

TEST_F(PreyTest, AParameterOfZeroGivesZero) {
  world.params.BugLifeSpan = 0;
  world.params.SlaveGestation = 0;
  Bug* bug = Make<Bug>(world.PreyList, 100, 100);
  Slave* slave = Make<Slave>(world.PreyList, 100, 100);
  EXPECT_EQ(bug->LifeSpan, 0);
  EXPECT_EQ(slave->Gestation, 0);
}

TEST_F(PreyTest, BugHatchesIntoACubOnThePointItMovedTo) {
  Bug* bug = Make<Bug>(world.PreyList, 200, 200);
  // One Live takes Age from 0 to 1, past a life span of 0, so the change of stage comes on the
  // very first step.
  bug->LifeSpan = 0;
  const std::int16_t created = world.CreatedCount;
  Script().Reals({0.0, 0.0}).Ints({5, 10, 10});  // a diagonal step, then the cub's draws
  bug->Live(world);
  // The script holds just the draws for this one step; it is detached before the cub's own Live
  // below needs more.
  random.UseScript(nullptr);
  EXPECT_TRUE(bug->Dead);
  EXPECT_EQ(bug->X, 199);
  EXPECT_EQ(bug->Y, 199);
  EXPECT_EQ(screen.GetPixel(bug->X, bug->Y), 0);  // drawn black there
  auto* cub = dynamic_cast<Cub*>(world.PreyList.Head->Item);
  ASSERT_NE(cub, nullptr);
  EXPECT_EQ(cub->Y, bug->Y);
  EXPECT_EQ(cub->X, bug->X);
  EXPECT_EQ(cub->Age, 0);
  EXPECT_EQ(world.CreatedCount, created + 1);
  world.PreyList.PurgeAndCensus(world);
  EXPECT_EQ(world.BugCount, 0);
  EXPECT_EQ(world.CubCount, 1);
  // The cub is first drawn by its own first Live.
  EXPECT_EQ(screen.GetPixel(cub->X, cub->Y), 0);
  cub->Live(world);
  EXPECT_EQ(screen.GetPixel(cub->X, cub->Y), 3);
}

TEST_F(PreyTest, CubGrowsIntoASlaveAndASlaveDiesWithoutSuccessor) {
  Cub* cub = Make<Cub>(world.PreyList, 200, 200);
  cub->LifeSpan = 0;
  cub->Live(world);
  auto* slave = dynamic_cast<Slave*>(world.PreyList.Head->Item);
  ASSERT_NE(slave, nullptr);
  EXPECT_EQ(slave->X, cub->X);
  EXPECT_EQ(slave->Y, cub->Y);
  world.PreyList.PurgeAndCensus(world);
  slave->LifeSpan = 0;
  slave->Live(world);
  EXPECT_TRUE(slave->Dead);
  // With the slave still at the head, nothing was added in front of it: its death makes no next
  // stage.
  EXPECT_EQ(world.PreyList.Head->Item, slave);
  world.PreyList.PurgeAndCensus(world);
  EXPECT_EQ(world.PreyList.Head, nullptr);
}

TEST_F(PreyTest, SlavesMateBySlaveColourInTheirThreeByThreeBlock) {
  const struct {
    // Offsets from the slave's own point. The centre (0, 0) counts as part of the block, while a
    // distance of 2 on either axis is outside it.
    int dx, dy, colour;
    bool mated;
  } cases[] = {{1, 1, 12, true},  {-1, -1, 12, true}, {0, 0, 12, true}, {1, 0, 12, true},
               {2, 0, 12, false}, {0, -2, 12, false}, {1, 0, 2, false}, {1, 0, 3, false},
               {1, 0, 15, false}, {-1, 1, 4, false}};
  for (const auto& c : cases) {
    // Pixels left from the case before would otherwise be seen as mates.
    screen.Clear();
    Slave* slave = Make<Slave>(world.PreyList, 200, 200);
    screen.PutPixel(200 + c.dx, 200 + c.dy, c.colour);
    slave->LookForMate(world);
    EXPECT_EQ(slave->Mated, c.mated) << c.dx << "," << c.dy << " colour " << c.colour;
  }
}

TEST_F(PreyTest, BugsLookForBugsAndCubsNeverMate) {
  Bug* bug = Make<Bug>(world.PreyList, 100, 100);
  Cub* cub = Make<Cub>(world.PreyList, 100, 100);
  screen.PutPixel(101, 100, 2);
  screen.PutPixel(100, 101, 3);
  bug->LookForMate(world);
  cub->LookForMate(world);
  EXPECT_TRUE(bug->Mated);
  EXPECT_FALSE(cub->Mated);
}

TEST_F(PreyTest, ABugWithAShortLifeNeverLooksForAMate) {
  Bug* bug = Make<Bug>(world.PreyList, 100, 100);
  // One below the bug's MatureAge of 999: the 999th Live brings Age to 999, past the life span, so
  // the bug dies without having mated.
  bug->LifeSpan = 998;
  screen.PutPixel(101, 100, 2);
  for (int t = 0; t < 999; ++t) bug->Live(world);
  EXPECT_TRUE(bug->Dead);
  EXPECT_FALSE(bug->Mated);
}

TEST_F(PreyTest, ASlaveLitterIsSlaveLitterBugsOnItsPoint) {
  const struct {
    std::int16_t litter;
    int born;
  } cases[] = {{20, 20}, {1, 1}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    world.params.SlaveLitter = c.litter;
    Slave* slave = Make<Slave>(world.PreyList, 150, 250);
    const std::int16_t created = world.CreatedCount;
    // Called directly, so neither Mated nor Gestation has to be set up first.
    slave->Breed(world);
    EXPECT_EQ(world.CreatedCount - created, c.born) << c.litter;
    int bugs = 0;
    for (auto* m : Members(world.PreyList)) {
      // The newborns stand ahead of their mother, so the walk from the head ends when it reaches
      // her.
      if (m == slave) break;
      auto* bug = dynamic_cast<Bug*>(m);
      ASSERT_NE(bug, nullptr);
      EXPECT_EQ(bug->Y, 150);
      EXPECT_EQ(bug->X, 250);
      EXPECT_EQ(bug->HomeY, 150);
      EXPECT_EQ(bug->HomeX, 250);
      // The home point less 10 plus a draw of 0 to 9: 140 to 149 for Y and 240 to 249 for X.
      EXPECT_TRUE(bug->TargetY >= 140 && bug->TargetY <= 149);
      EXPECT_TRUE(bug->TargetX >= 240 && bug->TargetX <= 249);
      ++bugs;
    }
    EXPECT_EQ(bugs, c.born);
    world.PreyList.Done(heap);
  }
}

TEST_F(PreyTest, NoLitterWhileMemoryIsLow) {
  // Fill the heap to just under 256 free units above the top.
  Slave* slave = Make<Slave>(world.PreyList, 150, 250);
  while (heap.FreeUnitsAboveTop() >= 256) heap.Allocate(16);
  // Without this check, a heap that was not yet low would make the test say nothing about the
  // guard in Breed.
  ASSERT_TRUE(support::LowMemory(heap));
  const std::int16_t created = world.CreatedCount;
  slave->Breed(world);
  EXPECT_EQ(world.CreatedCount, created);
}

TEST_F(PreyTest, PreyOnAKillMarkIsCaughtStillMovesAndIsGoneAfterThePurge) {
  Slave* slave = Make<Slave>(world.PreyList, 200, 200);
  colony::SpawnMark(world, 200, 200);
  slave->Live(world);
  EXPECT_TRUE(slave->Caught);
  EXPECT_TRUE(slave->Dead);
  // Being caught does not cut the step short: the slave still ages and is drawn, in black.
  EXPECT_EQ(slave->Age, 1);
  EXPECT_EQ(screen.GetPixel(slave->X, slave->Y), 0);
  world.PreyList.PurgeAndCensus(world);
  EXPECT_EQ(world.PreyList.Head, nullptr);
}

TEST_F(PreyTest, ACaughtSlaveWhoseGestationEndsStillBreeds) {
  world.params.SlaveLitter = 4;
  Slave* slave = Make<Slave>(world.PreyList, 200, 200);
  slave->Mated = true;
  slave->Gestation = 0;
  // Keeps the slave far from maturity at Age 1, so the litter rests on the Mated and Gestation
  // values set by hand.
  slave->MatureAge = 1000;
  colony::SpawnMark(world, 200, 200);
  const std::int16_t created = world.CreatedCount;
  slave->Live(world);
  EXPECT_TRUE(slave->Dead);
  EXPECT_EQ(world.CreatedCount - created, 4);
}

TEST_F(PreyTest, NextToAMarkOrOnAnOldOneIsNotCaught) {
  Slave* beside = Make<Slave>(world.PreyList, 200, 201);
  colony::SpawnMark(world, 200, 200);
  world.PreyList.StepAll(world);
  EXPECT_FALSE(beside->Caught);
  world.KillMarks.Purge(heap);  // the mark has served its one prey pass
  // Stands on the very point the mark held; once purged, the mark no longer catches.
  Slave* late = Make<Slave>(world.PreyList, 200, 200);
  world.PreyList.StepAll(world);
  EXPECT_FALSE(late->Caught);
}

TEST_F(PreyTest, MarksMadeInATickCatchInTheNextAndAreGoneAfterIt) {
  // A bug held in place by a ring of blue pixels, and a hunter right of it.
  world.params.HunterMatureAge = 1000;
  Bug* bug = Make<Bug>(world.PreyList, 200, 200);
  // Long enough that the bug does not hatch during the one step below.
  bug->LifeSpan = 1000;
  for (int dx = -3; dx <= 3; ++dx)
    for (int dy = -3; dy <= 3; ++dy)
      if (dx != 0 || dy != 0) screen.PutPixel(200 + dx, 200 + dy, 1);
  // The bug has not been drawn yet, as it has had no Live; its colour is painted by hand for the
  // hunter's Check.
  screen.PutPixel(200, 200, 2);
  colony::Hunter* hunter = Make<colony::Hunter>(world.HunterList, 200, 201);
  hunter->Check(world);  // as in the hunters' pass of tick t
  EXPECT_TRUE(hunter->Fed);
  ASSERT_EQ(MarkCount(world.KillMarks), 1);
  EXPECT_EQ(world.KillMarks.Head->Item->X, 200);
  EXPECT_EQ(world.KillMarks.Head->Item->Y, 200);
  world.PreyList.StepAll(world);  // tick t + 1
  EXPECT_TRUE(bug->Caught);
  // The purge has to follow the prey pass: done before StepAll, it would remove the mark before
  // the bug could meet it.
  world.KillMarks.Purge(heap);
  EXPECT_EQ(MarkCount(world.KillMarks), 0);
}

}  // namespace
