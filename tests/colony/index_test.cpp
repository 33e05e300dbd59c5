// The position indexes of the lists against the list walks they stand in for, on random worlds:
// the bug index of NearestBug (ties, the strict sight range, a range larger than the screen,
// points on and off the screen's edges, bugs born and moved during a pass) and the mark bitmap
// of HasMark (marks sharing a point, off the screen, kept by a purge).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/colony_fixture.h"

namespace {

using colony::Bug;
using colony::Creature;
using testing_support::ColonyTest;

class IndexTest : public ColonyTest {
 protected:
  IndexTest() : ColonyTest(4 * 1024 * 1024) {}

  struct Answer {
    std::int16_t x, y;
    int next_draw;  // what the generator gives after the search: the wander draws must match
    bool operator==(const Answer&) const = default;
  };

  // NearestBug and NearestBugWalk from the same point with the generator in the same state.
  std::pair<Answer, Answer> BothSearches(std::int16_t from_x, std::int16_t from_y) {
    const platform::Random saved = random;
    std::int16_t wx = from_x, wy = from_y;
    world.PreyList.NearestBugWalk(world, wx, wy);
    const Answer walked{wx, wy, random.Next(30000)};
    random = saved;
    std::int16_t ix = from_x, iy = from_y;
    world.PreyList.NearestBug(world, ix, iy);
    const Answer indexed{ix, iy, random.Next(30000)};
    return {walked, indexed};
  }

  std::int16_t Pick(std::mt19937& gen, int lo, int hi) {
    return static_cast<std::int16_t>(std::uniform_int_distribution<int>(lo, hi)(gen));
  }

  // A point mostly on the screen, sometimes on its edges, off it or far away.
  std::int16_t Coordinate(std::mt19937& gen, int size, int far) {
    switch (Pick(gen, 0, 9)) {
      case 0:
        return Pick(gen, 0, 1) == 0 ? 0 : static_cast<std::int16_t>(size - 1);
      case 1:
        return Pick(gen, -60, -1);
      case 2:
        return Pick(gen, static_cast<std::int16_t>(size), static_cast<std::int16_t>(size + 60));
      case 3:
        return Pick(gen, -far, far);
      default:
        return Pick(gen, 0, size - 1);
    }
  }
};

TEST_F(IndexTest, NearestBugFindsWhatTheWalkFinds) {
  const std::int16_t ranges[] = {-3, 0, 1, 2, 9, 40, 100, 1000, 32767};
  for (int round = 0; round < 24; ++round) {
    std::mt19937 gen(static_cast<unsigned>(round));
    world.PreyList.Done(heap);
    // Clusters around a few centres give many equal distances and shared points; some rounds
    // put bugs off the screen, or so far off that the index must leave the search to the walk.
    const int far = round % 6 == 5 ? 2000 : 200;
    const int centres = Pick(gen, 1, 6);
    std::vector<std::pair<std::int16_t, std::int16_t>> centre;
    for (int c = 0; c < centres; ++c)
      centre.emplace_back(Coordinate(gen, 640, far), Coordinate(gen, 480, far));
    const int members = Pick(gen, 0, 1500);
    for (int i = 0; i < members; ++i) {
      const auto& [cx, cy] = centre[static_cast<std::size_t>(Pick(gen, 0, centres - 1))];
      const bool spread = Pick(gen, 0, 2) == 0;
      const auto x =
          static_cast<std::int16_t>(spread ? Coordinate(gen, 640, 60) : cx + Pick(gen, -4, 4));
      const auto y =
          static_cast<std::int16_t>(spread ? Coordinate(gen, 480, 60) : cy + Pick(gen, -4, 4));
      Creature* c;
      switch (Pick(gen, 0, 5)) {
        case 0:
          c = Make<colony::Cub>(world.PreyList, y, x);
          break;
        case 1:
          c = Make<colony::Slave>(world.PreyList, y, x);
          break;
        default:
          c = Make<Bug>(world.PreyList, y, x);
          break;
      }
      if (Pick(gen, 0, 20) == 0) c->Colour = platform::kBlack;  // a bug in its last tick
    }
    for (int q = 0; q < 150; ++q) {
      world.params.HunterSightRange = ranges[Pick(gen, 0, std::size(ranges) - 1)];
      const std::int16_t x = Coordinate(gen, 640, 20000), y = Coordinate(gen, 480, 20000);
      const auto [walked, indexed] = BothSearches(x, y);
      ASSERT_EQ(indexed, walked) << "round " << round << " from (" << x << ", " << y << ") range "
                                 << world.params.HunterSightRange;
    }
  }
}

TEST_F(IndexTest, NearestBugSeesBugsMovedAndBornSinceItsLastSearch) {
  world.params.HunterSightRange = 40;
  std::mt19937 gen(99);
  for (int i = 0; i < 400; ++i) Make<Bug>(world.PreyList, Pick(gen, 100, 300), Pick(gen, 100, 400));
  for (int tick = 0; tick < 30; ++tick) {
    for (int q = 0; q < 40; ++q) {
      const auto [walked, indexed] = BothSearches(Pick(gen, 80, 420), Pick(gen, 80, 320));
      ASSERT_EQ(indexed, walked) << "tick " << tick;
    }
    world.PreyList.StepAll(world);  // the bugs move, some die and cubs are born
    world.PreyList.PurgeAndCensus(world);
    for (int i = 0; i < 5; ++i) Make<Bug>(world.PreyList, Pick(gen, 100, 300), Pick(gen, 100, 400));
  }
}

// A member of the prey list that, in its own Live, adds a bug on its point and then searches:
// the index is asked in the middle of a pass, after earlier members have moved.
class Prober : public Creature {
 public:
  Prober(std::int16_t y, std::int16_t x, std::int16_t& counter) : Creature(y, x, counter) {}
  void ChooseTarget(colony::World&) override {}
  void LookForMate(colony::World&) override {}
  void Breed(colony::World&) override {}
  void CountSelf(colony::World&) override {}
  void Check(colony::World&) override {}
  void Live(colony::World& world) override {
    colony::Spawn<Bug>(world, world.PreyList, Y, X);
    const platform::Random saved = world.random;
    std::int16_t wx = X, wy = Y;
    world.PreyList.NearestBugWalk(world, wx, wy);
    world.random = saved;
    std::int16_t ix = X, iy = Y;
    world.PreyList.NearestBug(world, ix, iy);
    agreed = agreed && wx == ix && wy == iy;
    found_newborn = found_newborn || (iy == Y && ix == X);
  }
  bool agreed = true;
  bool found_newborn = false;
};

TEST_F(IndexTest, NearestBugInTheMiddleOfAPreyPassSeesThePassSoFar) {
  world.params.HunterSightRange = 40;
  std::mt19937 gen(5);
  std::vector<Prober*> probers;
  for (int i = 0; i < 200; ++i) {
    if (i % 20 == 0) {
      colony::AddNew<Prober>(world, world.PreyList, Pick(gen, 150, 250), Pick(gen, 150, 350),
                             world.CreatedCount);
      probers.push_back(static_cast<Prober*>(world.PreyList.Head->Item));
    } else {
      Make<Bug>(world.PreyList, Pick(gen, 150, 250), Pick(gen, 150, 350));
    }
  }
  std::int16_t tx = 200, ty = 200;
  world.PreyList.NearestBug(world, tx, ty);  // an index built before the pass
  world.PreyList.StepAll(world);
  for (const Prober* p : probers) {
    EXPECT_TRUE(p->agreed);
    EXPECT_TRUE(p->found_newborn);  // on the prober's own point: the nearest, and the newest
  }
}

TEST_F(IndexTest, HasMarkAnswersAsTheWalkBeforeAndAfterAPurge) {
  std::mt19937 gen(11);
  std::vector<std::pair<std::int16_t, std::int16_t>> points;
  for (int i = 0; i < 3000; ++i) {
    const std::int16_t x = Coordinate(gen, 640, 5000), y = Coordinate(gen, 480, 5000);
    points.emplace_back(x, y);
    colony::SpawnMark(world, y, x);
    if (Pick(gen, 0, 4) == 0) colony::SpawnMark(world, y, x);  // two marks on one point
  }
  auto agree = [&](const char* when) {
    for (const auto& [x, y] : points) {
      for (int dx = -1; dx <= 1; ++dx) {
        const auto qx = static_cast<std::int16_t>(x + dx);
        bool walked = false, indexed = false;
        world.KillMarks.HasMarkWalk(qx, y, walked);
        world.KillMarks.HasMark(qx, y, indexed);
        ASSERT_EQ(indexed, walked) << when << " at (" << qx << ", " << y << ")";
      }
    }
  };
  agree("made");
  // Marks kept by a purge keep their points, also where a spent mark on the same point went.
  for (auto* n = world.KillMarks.Head; n != nullptr; n = n->Next)
    if (Pick(gen, 0, 9) == 0) n->Item->Spent = false;
  world.KillMarks.Purge(heap);
  ASSERT_NE(world.KillMarks.Size(), 0u);
  agree("purged");
  world.KillMarks.Done(heap);
  agree("done");
  bool any = false;
  for (const auto& [x, y] : points) world.KillMarks.HasMark(x, y, any);
  EXPECT_FALSE(any);
}

}  // namespace
