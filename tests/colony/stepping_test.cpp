#include "support/stepping.h"

#include <gtest/gtest.h>

#include "colony/creature.h"
#include "colony/world.h"
#include "common/scripted_random.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace {

using testing_support::ScriptedRandom;

// Scripted draws on a fresh screen, shared by every stepping test.
class SteppingTest : public testing::Test {
 protected:
  SteppingTest() { random.UseScript(&script); }
  platform::Screen screen;
  platform::Random random{1};
  ScriptedRandom script;
  platform::Heap heap{64 * 1024};
  colony::World world{screen, random, heap};
};

TEST_F(SteppingTest, StepTowardFollowsTheBandTableOnEachAxis) {
  const struct {
    std::int16_t c, t;
    int r;
    std::int16_t expected;
  } cases[] = {
      // On the target: drift by -1, 0, +1 at r <= 200, 201..799, >= 800.
      {50, 50, 0, 49},
      {50, 50, 200, 49},
      {50, 50, 201, 50},
      {50, 50, 799, 50},
      {50, 50, 800, 51},
      {50, 50, 999, 51},
      // Below the target: toward it at r <= 400, stay to 800, away from 801.
      {10, 20, 0, 11},
      {10, 20, 400, 11},
      {10, 20, 401, 10},
      {10, 20, 800, 10},
      {10, 20, 801, 9},
      // Above the target, mirrored.
      {30, 20, 400, 29},
      {30, 20, 401, 30},
      {30, 20, 801, 31},
      {30, 20, 999, 31},
  };
  for (const auto& c : cases) {
    script.Ints({c.r, 500});
    std::int16_t x = c.c, y = 7;
    support::StepToward(screen, random, c.t, 7, x, y);
    EXPECT_EQ(x, c.expected) << "c " << c.c << " t " << c.t << " r " << c.r;
    EXPECT_EQ(y, 7);
  }
  EXPECT_TRUE(script.Exhausted());
}

TEST_F(SteppingTest, StepTowardDrawsTheColumnFirstEachFromRandom1000) {
  script.Ints({0, 999});
  std::int16_t x = 10, y = 10;
  support::StepToward(screen, random, 20, 20, x, y);
  EXPECT_EQ(x, 11);  // r = 0 moved the column toward its target
  EXPECT_EQ(y, 9);   // r = 999 moved the row away
  EXPECT_EQ(script.Bounds(), (std::vector<int>{1000, 1000}));
}

TEST_F(SteppingTest, DiagonalChoiceIsStrictlyProportional) {
  const struct {
    double a, b, r1, r2;
    std::int16_t sx, sy;
  } cases[] = {
      {3, 1, 0.0, 0.0, 1, 1},  {3, 1, 0.74, 0.24, 1, 1}, {3, 1, 0.75, 0.25, 0, 0},
      {3, 1, 0.99, 0.1, 0, 1}, {1, 1, 0.49, 0.5, 1, 0},  {1, 1, 0.5, 0.49, 0, 1},
  };
  for (const auto& c : cases) {
    script.Reals({c.r1, c.r2});
    std::int16_t sx = 7, sy = 7;
    support::DiagonalChoice(random, sx, sy, c.a, c.b);
    EXPECT_EQ(sx, c.sx) << c.a << " " << c.b << " " << c.r1;
    EXPECT_EQ(sy, c.sy) << c.a << " " << c.b << " " << c.r2;
  }
}

// A creature whose virtual operations only record that they ran.
class Probe : public colony::Creature {
 public:
  Probe(std::int16_t y, std::int16_t x, std::int16_t& counter) : Creature(y, x, counter) {
    LifeSpan = 100;
    MatureAge = 100;
    Gestation = 100;
  }
  // One aimed at (target_x, target_y) from the start.
  Probe(std::int16_t y, std::int16_t x, std::int16_t& counter, std::int16_t target_y,
        std::int16_t target_x)
      : Probe(y, x, counter) {
    TargetY = target_y;
    TargetX = target_x;
  }
  void ChooseTarget(colony::World&) override { ++targets_chosen; }
  void LookForMate(colony::World&) override {
    ++looked;
    if (partner_here) Mated = true;
  }
  void Breed(colony::World&) override { breeds_at.push_back(Age); }
  void CountSelf(colony::World&) override {}
  void Live(colony::World& world) override { Move(world); }
  void Check(colony::World&) override {}

  int targets_chosen = 0;
  int looked = 0;
  bool partner_here = false;
  std::vector<int> breeds_at;
};

class MoveTest : public SteppingTest {
 protected:
  std::int16_t counter = 1;
};

TEST_F(MoveTest, InitNumbersCreaturesFromTheCounter) {
  Probe a(5, 6, counter), b(7, 8, counter);
  EXPECT_EQ(a.Id, 1);
  EXPECT_EQ(b.Id, 2);
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(a.Y, 5);
  EXPECT_EQ(a.X, 6);
  EXPECT_FALSE(a.Mated || a.Dead || a.Caught || a.Fed);
  EXPECT_EQ(a.Age, 0);
  EXPECT_EQ(a.GestationCount, 0);
}

TEST_F(MoveTest, OpenGroundTakesTheDiagonalStep) {
  Probe p(100, 100, counter, 105, 110);
  script.Reals({0.0, 0.0});
  p.Move(world);
  EXPECT_EQ(p.X, 101);
  EXPECT_EQ(p.Y, 101);
  EXPECT_EQ(p.Age, 1);
  EXPECT_EQ(p.targets_chosen, 0);
  EXPECT_TRUE(script.Exhausted());
}

TEST_F(MoveTest, ABlockedAttemptCarriesItsCandidateIntoTheNext) {
  Probe p(100, 100, counter, 104, 109);  // A = 9, B = 4
  screen.PutPixel(101, 101, 15);
  script.Reals({0.0, 0.0, 0.0, 0.99});
  p.Move(world);
  EXPECT_EQ(p.X, 102);  // from the blocked (101, 101), not from the start
  EXPECT_EQ(p.Y, 101);
}

TEST_F(MoveTest, TheThirdAttemptUsesStepTowardAndCanLandThreeAway) {
  Probe p(100, 100, counter, 120, 120);
  screen.PutPixel(101, 101, 2);
  screen.PutPixel(102, 102, 2);
  script.Reals({0.0, 0.0, 0.0, 0.0}).Ints({0, 0});
  p.Move(world);
  EXPECT_EQ(p.X, 103);
  EXPECT_EQ(p.Y, 103);
  EXPECT_TRUE(script.Exhausted());
}

TEST_F(MoveTest, ThreeBlockedAttemptsLeaveThePositionButDoTheBookkeeping) {
  Probe p(100, 100, counter, 120, 120);
  p.LifeSpan = 0;
  p.MatureAge = 0;
  p.Gestation = 0;
  p.partner_here = true;
  for (int d = 1; d <= 3; ++d) screen.PutPixel(100 + d, 100 + d, 12);
  script.Reals({0.0, 0.0, 0.0, 0.0}).Ints({0, 0});
  p.Move(world);
  EXPECT_EQ(p.X, 100);
  EXPECT_EQ(p.Y, 100);
  EXPECT_TRUE(p.Dead);
  EXPECT_EQ(p.looked, 1);
  EXPECT_EQ(p.breeds_at, std::vector<int>{1});
  EXPECT_FALSE(p.Mated);
  EXPECT_EQ(p.GestationCount, 0);
}

TEST_F(MoveTest, OnTheTargetAFreeCandidateChoosesANewTargetFirst) {
  Probe p(50, 50, counter, 50, 50);
  script.Ints({0, 999});  // drift around the old target: column -1, row +1
  p.Move(world);
  EXPECT_EQ(p.targets_chosen, 1);
  EXPECT_EQ(p.X, 49);
  EXPECT_EQ(p.Y, 51);
}

TEST_F(MoveTest, OnTheTargetButBlockedNoNewTargetIsChosen) {
  Probe p(50, 50, counter, 50, 50);
  screen.PutPixel(49, 49, 3);
  screen.PutPixel(48, 48, 3);
  // StepToward to (49, 49); diagonal with A = B = 1 and no step; StepToward away to (48, 48).
  script.Ints({0, 0}).Reals({0.9, 0.9}).Ints({999, 999});
  p.Move(world);
  EXPECT_EQ(p.targets_chosen, 0);
  EXPECT_EQ(p.X, 50);
  EXPECT_EQ(p.Y, 50);
  EXPECT_TRUE(script.Exhausted());
}

TEST_F(MoveTest, ArrivingCostsATickBeforeTheNextTargetIsChosen) {
  Probe p(50, 49, counter, 51, 50);
  script.Reals({0.0, 0.0});
  p.Move(world);
  EXPECT_TRUE(p.AtTarget());
  EXPECT_EQ(p.targets_chosen, 0);
}

TEST_F(MoveTest, SharingTheTargetColumnUsesStepTowardFromTheFirstAttempt) {
  Probe p(10, 30, counter, 40, 30);
  script.Ints({999, 0});  // column drifts +1, row approaches
  p.Move(world);
  EXPECT_EQ(p.X, 31);
  EXPECT_EQ(p.Y, 11);
}

TEST_F(MoveTest, LifeSpanZeroDiesInTheFirstMoveWhichStillMoves) {
  Probe p(100, 100, counter, 105, 110);
  p.LifeSpan = 0;
  script.Reals({0.0, 0.0});
  p.Move(world);
  EXPECT_TRUE(p.Dead);
  EXPECT_EQ(p.X, 101);
}

TEST_F(MoveTest, MatingStartsStrictlyAfterMatureAgeAndIsAskedEveryCall) {
  Probe p(100, 100, counter, 100, 300);
  p.MatureAge = 2;
  for (int call = 1; call <= 5; ++call) {
    script.Ints({500, 500});
    p.Move(world);
  }
  EXPECT_EQ(p.looked, 3);  // ages 3, 4 and 5
}

TEST_F(MoveTest, GestationEndsGCallsAfterTheMating) {
  const struct {
    int gestation;
    std::vector<int> breeds;
  } cases[] = {{0, {1, 2, 3, 4, 5, 6}}, {2, {3, 6}}, {5, {6}}};
  for (const auto& c : cases) {
    Probe p(100, 100, counter);
    p.TargetY = 100;
    p.TargetX = 300;
    p.MatureAge = 0;
    p.Gestation = static_cast<std::int16_t>(c.gestation);
    p.partner_here = true;
    for (int call = 1; call <= 6; ++call) {
      script.Ints({500, 500});
      p.Move(world);
    }
    EXPECT_EQ(p.breeds_at, c.breeds) << "gestation " << c.gestation;
  }
}

TEST_F(MoveTest, StepsOffTheScreenAreSafeAndReadAsFree) {
  Probe p(0, 0, counter);
  p.TargetY = -5;
  p.TargetX = -5;
  script.Reals({0.0, 0.0});
  p.Move(world);
  EXPECT_EQ(p.X, -1);
  EXPECT_EQ(p.Y, -1);
}

}  // namespace
