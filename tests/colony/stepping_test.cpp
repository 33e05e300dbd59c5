/*
 * Pins down how creatures move: which random numbers a step takes, in what order, and what each
 * does. Most tests feed scripted draws, so a case knows which number decides which axis, and a
 * change in the number or order of draws fails here even if the rule stays sensible. They build up
 * from StepToward and DiagonalChoice alone to Creature::Move, where a Probe records the calls made
 * for targets, mates and breeding. The last part runs StepAttempts in three ways from equal seeds
 * and compares landings, pixels and the generators' next outputs.
 */
#include "support/stepping.h"

#include <gtest/gtest.h>

#include <random>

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
  // Members are built in declaration order before this body runs, so the script already exists
  // when its address is handed over. World takes the screen, the generator and the heap, and so
  // has to stay declared after them.
  SteppingTest() { random.UseScript(&script); }
  platform::Screen screen;
  platform::Random random{1};
  ScriptedRandom script;
  platform::Heap heap{64 * 1024};
  colony::World world{screen, random, heap, colony::kColonyRules, colony::kFixedParameters};
};

TEST_F(SteppingTest, StepTowardFollowsTheBandTableOnEachAxis) {
  // c is the starting column, t the target column and r the column's draw.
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
    // The second draw is the row's. The row starts on its target 7, where 500 lies in the band
    // that stays, so the column alone can change.
    script.Ints({c.r, 500});
    std::int16_t x = c.c, y = 7;
    support::StepToward(screen, random, c.t, 7, x, y);
    EXPECT_EQ(x, c.expected) << "c " << c.c << " t " << c.t << " r " << c.r;
    EXPECT_EQ(y, 7);
  }
  // Two draws were scripted per case; a leftover would mean that some call took fewer.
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
  // The column steps if r1 < a / (a + b), the row if r2 < b / (a + b). With a = 3 and b = 1 the
  // shares are 0.75 and 0.25, and draws of exactly 0.75 and 0.25 give no step. The axes are
  // decided separately, so both, one or neither may move.
  const struct {
    double a, b, r1, r2;
    std::int16_t sx, sy;
  } cases[] = {
      {3, 1, 0.0, 0.0, 1, 1},  {3, 1, 0.74, 0.24, 1, 1}, {3, 1, 0.75, 0.25, 0, 0},
      {3, 1, 0.99, 0.1, 0, 1}, {1, 1, 0.49, 0.5, 1, 0},  {1, 1, 0.5, 0.49, 0, 1},
  };
  for (const auto& c : cases) {
    script.Reals({c.r1, c.r2});
    // Starting from 7 shows that a refused step is written as 0 and not left untouched.
    std::int16_t sx = 7, sy = 7;
    support::DiagonalChoice(random, sx, sy, c.a, c.b);
    EXPECT_EQ(sx, c.sx) << c.a << " " << c.b << " " << c.r1;
    EXPECT_EQ(sy, c.sy) << c.a << " " << c.b << " " << c.r2;
  }
}

// A creature whose virtual operations only record that they ran.
class Probe : public colony::Creature {
 public:
  // Coordinates go in row first, unlike PutPixel and StepToward, which take the column first. The
  // limits of 100 keep death, mating and breeding out of a short test unless it lowers them.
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
    // Counted before the partner is considered, so unsuccessful looks show too. Mated stays set
    // until Move clears it at the breeding.
    if (partner_here) Mated = true;
  }
  // Move raises Age before it gets here, so a breeding in the first call is recorded as 1.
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
  // The target is 10 columns and 5 rows away, giving shares of 10/15 and 5/15; a draw of 0.0 is
  // below both.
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
  // The first pair steps to the taken (101, 101). In the second pair 0.0 moves the column on to
  // 102, while 0.99 is above the row's share and leaves it at 101.
  script.Reals({0.0, 0.0, 0.0, 0.99});
  p.Move(world);
  EXPECT_EQ(p.X, 102);  // from the blocked (101, 101), not from the start
  EXPECT_EQ(p.Y, 101);
}

TEST_F(MoveTest, TheThirdAttemptUsesStepTowardAndCanLandThreeAway) {
  Probe p(100, 100, counter, 120, 120);
  screen.PutPixel(101, 101, 2);
  screen.PutPixel(102, 102, 2);
  // Two diagonal attempts use up the four reals, then the third draws integers: 0 is in the band
  // that approaches, so the candidate goes from (102, 102) to (103, 103).
  script.Reals({0.0, 0.0, 0.0, 0.0}).Ints({0, 0});
  p.Move(world);
  EXPECT_EQ(p.X, 103);
  EXPECT_EQ(p.Y, 103);
  EXPECT_TRUE(script.Exhausted());
}

TEST_F(MoveTest, ThreeBlockedAttemptsLeaveThePositionButDoTheBookkeeping) {
  Probe p(100, 100, counter, 120, 120);
  // With all three limits at 0, Age 1 is already past them: this one call marks the creature dead,
  // finds it a mate and lets it breed, then clears the mating. Neither the failed step nor the
  // death cuts the rest short.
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
  // The pixel at (49, 49) stops two attempts, since the second does not step: 0.9 is above both
  // shares of 1/2. From 49, now below the target 50, a draw of 999 leads away to 48.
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
  // One diagonal step leads from column 49, row 50 onto the target. A new target is asked for by a
  // move that starts on the old one, not by the move that reaches it.
  Probe p(50, 49, counter, 51, 50);
  script.Reals({0.0, 0.0});
  p.Move(world);
  EXPECT_TRUE(p.AtTarget());
  EXPECT_EQ(p.targets_chosen, 0);
}

TEST_F(MoveTest, SharingTheTargetColumnUsesStepTowardFromTheFirstAttempt) {
  Probe p(10, 30, counter, 40, 30);
  // A diagonal choice would give the column a share of 0 and pin it to 30; StepToward lets it
  // drift, here by +1 because 999 is at least 800.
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
    // The row is shared with the target, so integers are drawn; 500 is in the staying band on both
    // axes and the creature ages without moving.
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
  // With gestation 2 the mating at age 1 leads to breeding at 3; the next mating comes in the
  // following call, at 4, and breeds at 6. With 0 mating and breeding share a call, so all six
  // breed.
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

// Forwards every draw to its own generator: a run through it takes StepAttempts' one-draw-at-a-
// time way with the values an unscripted generator of the same seed gives.
class Forwarding : public platform::RandomScript {
 public:
  explicit Forwarding(std::uint64_t seed) : inner(seed) {}
  int NextInt(std::uint16_t n) override { return inner.Next(n); }
  double NextReal() override { return inner.NextReal(); }
  platform::Random inner;
};

TEST(StepAttempts, TheQuickWayLandsAndDrawsAsTheOneDrawAtATimeWay) {
  // Crowded screens (each pixel taken with chance 1/2, 1/4, 1/8) make every attempt count;
  // starts and targets near the edges and off the screen, and on shared rows and columns.
  std::mt19937 gen(17);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  for (const support::LeanBands bands :
       {support::kStandardLeanBands, support::LeanBands{600, 900}}) {
    for (int density : {1, 2, 3}) {
      platform::Screen screen;
      for (int y = 0; y < platform::Screen::kHeight; ++y)
        for (int x = 0; x < platform::Screen::kWidth; ++x)
          if (pick(0, (1 << density) - 1) == 0) screen.PutPixel(x, y, pick(1, 15));
      platform::Random quick(static_cast<std::uint64_t>(density) * 31);
      Forwarding forwarding(static_cast<std::uint64_t>(density) * 31);
      // The seed 0 has no bearing on the result: the draws come from the forwarding generator,
      // which is seeded like the quick one.
      platform::Random drawn(0);
      drawn.UseScript(&forwarding);
      // And the plain way with its table, as a list's pass takes it.
      platform::Random plain(static_cast<std::uint64_t>(density) * 31);
      const support::TowardTable table(bands);
      for (int i = 0; i < 20000; ++i) {
        // One coordinate in ten is taken from -3 to size + 2, up to three cells beyond either
        // edge; the others lie on the screen.
        auto coordinate = [&](int size) {
          return static_cast<std::int16_t>(pick(0, 9) == 0 ? pick(-3, size + 2)
                                                           : pick(0, size - 1));
        };
        const std::int16_t x0 = coordinate(640), y0 = coordinate(480);
        const std::int16_t tx = pick(0, 5) == 0 ? x0 : coordinate(640);
        const std::int16_t ty = pick(0, 5) == 0 ? y0 : coordinate(480);
        std::int16_t qx = x0, qy = y0, dx = x0, dy = y0;
        const int quick_pixel = support::StepAttempts(screen, quick, tx, ty, qx, qy, bands);
        const int drawn_pixel = support::StepAttempts(screen, drawn, tx, ty, dx, dy, bands);
        ASSERT_EQ(quick_pixel, drawn_pixel)
            << "from (" << x0 << ", " << y0 << ") to (" << tx << ", " << ty << ")";
        ASSERT_EQ(qx, dx);
        ASSERT_EQ(qy, dy);
        std::int16_t px = x0, py = y0;
        ASSERT_EQ(support::StepAttemptsPlain(screen.Pixels(), plain, tx, ty, px, py, table),
                  drawn_pixel);
        ASSERT_EQ(px, dx);
        ASSERT_EQ(py, dy);
      }
      // The copy keeps quick itself from advancing, since the next line still has to compare its
      // next output.
      EXPECT_EQ(plain.Next64(), platform::Random(quick).Next64()) << "the same number of draws";
      EXPECT_EQ(quick.Next64(), forwarding.inner.Next64()) << "the same number of draws";
    }
  }
}

TEST(StepAttempts, DrawsFromACopyOfTheStateAreThoseOfNext) {
  // Lemire's rejections are rare in a run; here the outputs that IntOf refuses are made on
  // purpose and IntRejected must take them as Next's own loop does.
  const std::uint16_t bounds[] = {1, 7, 1000, 40000, 65535};
  for (std::uint16_t n : bounds) {
    platform::Random a(5), b(5);
    for (int i = 0; i < 1000; ++i) {
      platform::Random::State copy = b.state();
      const int from_copy = platform::Random::IntFrom(copy, n);
      // Writing the advanced copy back moves b on by what the draw used, keeping it level with a
      // for the next round.
      b.state() = copy;
      ASSERT_EQ(from_copy, a.Next(n)) << "n " << n;
    }
    platform::Random::State state = a.state();
    platform::Random::State reference = state;
    // An output of 0 gives m = 0: below n, and below the threshold unless that is 0.
    int value;
    EXPECT_FALSE(platform::Random::IntOf(0, n, value));
    std::uint64_t m = 0;
    // Negating in 32 bits gives 2^32 - n, whose remainder is that of 2^32: 296 for n = 1000. For n
    // = 1 it is 0, so the loop does not run, and the refused output must be accepted without a
    // further draw.
    const auto threshold = static_cast<std::uint32_t>(-static_cast<std::uint32_t>(n)) % n;
    while (static_cast<std::uint32_t>(m) < threshold) m = (reference.Next64() >> 32) * n;
    EXPECT_EQ(platform::Random::IntRejected(0, n, state), static_cast<int>(m >> 32)) << "n " << n;
    EXPECT_EQ(state.Next64(), reference.Next64()) << "n " << n;
  }
}

TEST_F(MoveTest, StepsOffTheScreenAreSafeAndReadAsFree) {
  Probe p(0, 0, counter);
  p.TargetY = -5;
  p.TargetX = -5;
  // Both shares are 1/2, so 0.0 steps each axis by -1. The cell (-1, -1) counts as free, which
  // means positions can be negative and pixel reads have to allow for it.
  script.Reals({0.0, 0.0});
  p.Move(world);
  EXPECT_EQ(p.X, -1);
  EXPECT_EQ(p.Y, -1);
}

}  // namespace
