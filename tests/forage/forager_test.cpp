#include "forage/forager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "forage_fixture.h"

namespace {

using platform::kBlack;
using platform::kDarkGray;
using platform::kLightCyan;
using platform::kLightRed;
using platform::kWhite;
using platform::kYellow;
using testing_support::ForageTest;

class ForagerTest : public ForageTest {};

TEST_F(ForagerTest, InitSetsTheFieldsCountsAndDrawsNothing) {
  const struct {
    std::int16_t count_before, count_after;
  } cases[] = {{1, 2}, {-1, 0}, {32767, -32768}};
  const auto blank = screen.Hash();
  for (const auto& c : cases) {
    world.CreatedCount = c.count_before;
    const forage::Forager f(50, 30, world.CreatedCount);
    EXPECT_EQ(world.CreatedCount, c.count_after);
    EXPECT_EQ(f.Y, 50);
    EXPECT_EQ(f.X, 30);
    EXPECT_EQ(f.TargetX, 400);
    EXPECT_EQ(f.TargetY, 300);
    EXPECT_EQ(f.Colour, kYellow);
  }
  EXPECT_EQ(screen.Hash(), blank);
  EXPECT_TRUE(script.Bounds().empty());
}

TEST_F(ForagerTest, ANewForagerShowsUpOnlyAtItsFirstStep) {
  forage::Forager* f = Add(50, 30);
  EXPECT_EQ(screen.GetPixel(30, 50), kBlack);
  EXPECT_EQ(Count(kYellow), 0);
  Diagonal(true, true);
  f->Live(world);
  EXPECT_EQ(screen.GetPixel(30, 50), kDarkGray);
  EXPECT_EQ(screen.GetPixel(31, 51), kYellow);
  EXPECT_EQ(Count(kYellow), 1);
}

// From (30, 50) the three candidates of a step are (31, 51) and (32, 52) by the diagonal
// choice, then (33, 53) by the biased step: each goes on from the refused one before it.
TEST_F(ForagerTest, CandidateColoursDecideWhereTheStepEnds) {
  const std::pair<int, int> candidates[] = {{31, 51}, {32, 52}, {33, 53}};
  const struct {
    int colours[3];
    int taken;  // 1..3 the candidate moved to, 0 for staying
  } cases[] = {
      {{kBlack, kYellow, kYellow}, 1},
      {{kDarkGray, kBlack, kYellow}, 2},  // grey is retried while attempts remain
      {{kDarkGray, kDarkGray, kBlack}, 3},
      {{kDarkGray, kDarkGray, kDarkGray}, 3},  // and taken when it is the last
      {{kYellow, kLightRed, kDarkGray}, 3},
      {{kLightCyan, kBlack, kYellow}, 2},
      {{kYellow, kYellow, kYellow}, 0},
      {{kLightRed, kLightRed, kLightRed}, 0},
      {{kLightCyan, kLightCyan, kLightCyan}, 0},
      {{kDarkGray, kDarkGray, kLightCyan}, 0},  // a grey candidate that is not the last is lost
      {{kWhite, kWhite, kWhite}, 0},
  };
  for (const auto& c : cases) {
    screen.Clear();
    world.Population.Done(heap);
    for (int i = 0; i < 3; ++i)
      screen.PutPixel(candidates[i].first, candidates[i].second, c.colours[i]);
    forage::Forager* f = Add(50, 30);
    const int attempts = c.taken == 0 ? 3 : c.taken;
    for (int i = 0; i < attempts && i < 2; ++i) Diagonal(true, true);
    if (attempts == 3) script.Ints({0, 0});
    f->Live(world);
    EXPECT_TRUE(script.Exhausted()) << "case taking " << c.taken;
    if (c.taken == 0) {
      EXPECT_EQ(std::pair(int{f->X}, int{f->Y}), std::pair(30, 50));
      EXPECT_EQ(screen.GetPixel(30, 50), kYellow);
    } else {
      EXPECT_EQ(std::pair(int{f->X}, int{f->Y}), candidates[c.taken - 1])
          << "case taking " << c.taken;
      EXPECT_EQ(screen.GetPixel(30, 50), kDarkGray);
      EXPECT_EQ(screen.GetPixel(f->X, f->Y), kYellow);
    }
    // Refused candidates keep their colours.
    for (int i = 0; i < 3; ++i) {
      if (i + 1 != c.taken) {
        EXPECT_EQ(screen.GetPixel(candidates[i].first, candidates[i].second), c.colours[i]);
      }
    }
  }
}

TEST_F(ForagerTest, EachAttemptPicksItsStepByWhereTheCandidateStands) {
  struct Draws {
    std::vector<double> reals;
    std::vector<int> ints;
  };
  const struct {
    const char* what;
    std::int16_t x, y;
    Draws draws;
    std::int16_t to_x, to_y;
  } cases[] = {
      // Remaining distances 370 and 250, column first: 620 * 0.5 is below 370, not below 250.
      {"distances column first", 30, 50, {{0.5, 0.5}, {}}, 31, 50},
      {"only the row advances", 30, 50, {{0.7, 0.3}, {}}, 30, 51},
      // No axis advances: the candidate is the forager's own pixel, grey, so it tries again.
      {"own pixel retried", 30, 50, {{0.999, 0.999, 0.0, 0.0}, {}}, 31, 51},
      {"beyond the target on both axes", 500, 400, {{0.0, 0.0}, {}}, 499, 399},
      // Sharing the target's column: the biased step from the first attempt, x drifting.
      {"target's column", 400, 100, {{}, {599, 0}}, 400, 101},
      {"target's row", 100, 300, {{}, {0, 599}}, 101, 300},
      {"on the target it jitters", 400, 300, {{}, {0, 999}}, 399, 301},
      // Drifting nowhere three times ends on its own grey pixel, taken as the last candidate.
      {"on the target it may stay", 400, 300, {{}, {599, 599, 599, 599, 599, 599}}, 400, 300},
  };
  for (const auto& c : cases) {
    screen.Clear();
    forage::Forager f(c.y, c.x, world.CreatedCount);
    for (double r : c.draws.reals) script.Reals({r});
    for (int i : c.draws.ints) script.Ints({i});
    f.Live(world);
    EXPECT_TRUE(script.Exhausted()) << c.what;
    EXPECT_EQ(f.X, c.to_x) << c.what;
    EXPECT_EQ(f.Y, c.to_y) << c.what;
    EXPECT_EQ(f.TargetX, 400) << c.what;
    EXPECT_EQ(f.TargetY, 300) << c.what;
    EXPECT_EQ(screen.GetPixel(c.to_x, c.to_y), kYellow) << c.what;
  }
}

TEST_F(ForagerTest, AtTheTargetItKeepsJitteringAndKeepsItsTarget) {
  random.UseScript(nullptr);
  forage::Forager f(300, 400, world.CreatedCount);
  std::set<std::pair<int, int>> visited;
  int furthest = 0;
  for (int i = 0; i < 500; ++i) {
    f.Live(world);
    visited.insert({f.X, f.Y});
    furthest = std::max({furthest, std::abs(f.X - 400), std::abs(f.Y - 300)});
  }
  EXPECT_GT(visited.size(), 10u);
  EXPECT_LT(furthest, 30);
  EXPECT_EQ(f.TargetX, 400);
  EXPECT_EQ(f.TargetY, 300);
  EXPECT_EQ(Count(kYellow), 1);
}

TEST_F(ForagerTest, ForagersSharingTheStartPixelStepNewestFirstAndBlockEachOther) {
  forage::Forager* older = Add(50, 30);
  forage::Forager* newer = Add(50, 30);
  Diagonal(true, true);  // the newer one takes (31, 51)
  // The older one finds (31, 51) yellow, stands still on its candidate once more, then steps
  // back a row to (31, 50).
  Diagonal(true, true);
  Diagonal(false, false);
  script.Ints({500, 999});
  world.Population.StepAll(world);
  EXPECT_TRUE(script.Exhausted());
  EXPECT_EQ(std::pair(int{newer->X}, int{newer->Y}), std::pair(31, 51));
  EXPECT_EQ(std::pair(int{older->X}, int{older->Y}), std::pair(31, 50));
  EXPECT_EQ(screen.GetPixel(30, 50), kDarkGray);
  EXPECT_EQ(Count(kYellow), 2);
}

TEST_F(ForagerTest, StepAllAndDoneOnAnEmptyListDoNothing) {
  const auto before = screen.Hash();
  const std::size_t free_bytes = heap.TotalFreeBytes();
  world.Population.Init();
  world.Population.StepAll(world);
  world.Population.Done(heap);
  EXPECT_EQ(world.Population.Head, nullptr);
  EXPECT_EQ(screen.Hash(), before);
  EXPECT_EQ(heap.TotalFreeBytes(), free_bytes);
  EXPECT_TRUE(script.Bounds().empty());
}

// Records when it is stepped and when it is disposed of; larger than a plain forager, so a
// release that does not go through the dynamic type would leave part of it allocated.
class TaggedForager : public forage::Forager {
 public:
  TaggedForager(std::int16_t& counter, int tag, std::vector<int>& log)
      : Forager(50, 30, counter), tag_(tag), log_(log) {}
  ~TaggedForager() override { log_.push_back(-tag_); }
  void Live(forage::World& world) override {
    log_.push_back(tag_);
    Forager::Live(world);
  }

 private:
  int tag_;
  std::vector<int>& log_;
  char padding_[40] = {};
};

TEST_F(ForagerTest, StepAllGoesNewestFirstAndDoneFreesEverythingNewestFirst) {
  random.UseScript(nullptr);
  std::vector<int> log;
  for (int tag = 1; tag <= 4; ++tag)
    world.Population.Add(heap, heap.New<TaggedForager>(world.CreatedCount, tag, log));
  EXPECT_EQ(world.CreatedCount, 5);
  for (int pass = 0; pass < 20; ++pass) world.Population.StepAll(world);
  EXPECT_EQ(std::vector<int>(log.begin(), log.begin() + 4), (std::vector<int>{4, 3, 2, 1}));
  log.clear();

  const auto picture = screen.Hash();
  world.Population.Done(heap);
  EXPECT_EQ(log, (std::vector<int>{-4, -3, -2, -1}));
  EXPECT_EQ(world.Population.Head, nullptr);
  EXPECT_EQ(heap.BlocksInUse(), 0u);
  EXPECT_EQ(heap.TotalFreeBytes(), heap.CapacityBytes());
  EXPECT_EQ(screen.Hash(), picture);
  EXPECT_GT(Count(kYellow), 0);

  // The emptied list is filled and stepped again as before.
  world.Population.Init();
  Add(50, 30);
  world.Population.StepAll(world);
  EXPECT_EQ(heap.BlocksInUse(), 2u);
}

}  // namespace
