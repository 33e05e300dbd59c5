#include "colony/lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/colony_fixture.h"
#include "support/fields.h"

namespace {

using colony::Creature;
using testing_support::ColonyTest;

// A member that does nothing but can add a newcomer to its own list while it lives.
class Counter : public Creature {
 public:
  Counter(colony::World&, std::int16_t y, std::int16_t x, std::int16_t& counter)
      : Creature(y, x, counter) {
    Colour = 12;
  }
  void ChooseTarget(colony::World&) override {}
  void LookForMate(colony::World&) override {}
  void Breed(colony::World&) override {}
  void CountSelf(colony::World& w) override { ++w.SlaveCount; }
  void Live(colony::World& w) override {
    ++lived;
    if (lives != nullptr) lives->push_back(Id);
    if (spawn_on_live) colony::Spawn<Counter>(w, w.PreyList, 0, 0);
    if (dies_on_live) Dead = true;
  }
  void Check(colony::World&) override {}
  int lived = 0;
  bool spawn_on_live = false;
  bool dies_on_live = false;
  std::vector<int>* lives = nullptr;  // where its Id goes each time it lives
};

class ListTest : public ColonyTest {};

TEST_F(ListTest, AddPutsTheNewestFirst) {
  for (int i = 0; i < 3; ++i) Make<Counter>(world.PreyList, 0, static_cast<std::int16_t>(i));
  const auto m = Members(world.PreyList);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0]->Id, 3);
  EXPECT_EQ(m[2]->Id, 1);
}

TEST_F(ListTest, PurgeRemovesFlaggedRunsAnywhereAndKeepsTheOrder) {
  const struct {
    const char* pattern;  // head to tail; 'x' is flagged Dead
  } cases[] = {{"x...."}, {"xx..."}, {".xx.."}, {".x.x."}, {"...xx"},
               {"....x"}, {"xxxxx"}, {"....."}, {"x"},     {"x.x.x"}};
  for (const auto& c : cases) {
    std::vector<int> kept;
    const std::string pattern = c.pattern;
    for (int i = static_cast<int>(pattern.size()) - 1; i >= 0; --i) {
      Creature* m = Make<Counter>(world.PreyList, 0, static_cast<std::int16_t>(i));
      m->Dead = pattern[static_cast<std::size_t>(i)] == 'x';
    }
    for (std::size_t i = 0; i < pattern.size(); ++i)
      if (pattern[i] == '.') kept.push_back(static_cast<int>(i));
    world.PreyList.PurgeAndCensus(world);
    std::vector<int> left;
    for (Creature* m : Members(world.PreyList)) left.push_back(m->X);
    EXPECT_EQ(left, kept) << c.pattern;
    if (kept.empty()) {
      EXPECT_EQ(world.PreyList.Head, nullptr) << c.pattern;
    }
    world.PreyList.Done(heap);
  }
  EXPECT_EQ(heap.BlocksInUse(), 0u);
}

TEST_F(ListTest, ThePurgeAfterAPassRemovesWhatThePassKilledAsTheWalkDoes) {
  // The runs above, flagged by the members' own Live in a pass (with a newcomer added at the
  // head during it) and flagged from outside; bugs, which the pool counts by kind, among
  // members that count themselves. Members are told apart by Id.
  const struct {
    const char* pattern;  // head to tail; 'x' dies, 'b' is a bug that lives
  } cases[] = {{"x...."}, {"xx..."}, {".xx.b"}, {".x.x."}, {"..bxx"}, {"b...x"},
               {"xxxxx"}, {"....."}, {"x"},     {"x.x.x"}, {"bxbxb"}, {"xx.xx"}};
  for (const bool in_a_pass : {true, false}) {
    for (const auto& c : cases) {
      const std::string pattern = c.pattern;
      const std::string where = pattern + (in_a_pass ? " in a pass" : " outside a pass");
      std::vector<int> kept;  // Ids, head to tail
      int counters = 0, bugs = 0;
      for (int i = static_cast<int>(pattern.size()) - 1; i >= 0; --i) {
        const char p = pattern[static_cast<std::size_t>(i)];
        Creature* m;
        if (p == 'b') {
          m = Make<colony::Bug>(world.PreyList, 300, static_cast<std::int16_t>(100 + 3 * i));
          m->LifeSpan = 30000;
          ++bugs;
        } else {
          auto* counter = Make<Counter>(world.PreyList, 0, static_cast<std::int16_t>(i));
          (in_a_pass ? counter->dies_on_live : counter->Dead) = p == 'x';
          m = counter;
          if (p != 'x') ++counters;
        }
        if (p != 'x') kept.insert(kept.begin(), m->Id);
      }
      if (in_a_pass) {
        for (Creature* m : Members(world.PreyList))
          if (auto* counter = dynamic_cast<Counter*>(m)) {
            counter->spawn_on_live = true;  // the first Counter met adds one newcomer
            break;
          }
        world.PreyList.StepAll(world);
        if (pattern.find_first_not_of('b') != std::string::npos) {
          kept.insert(kept.begin(), world.PreyList.Head->Item->Id);
          ++counters;
        }
      }
      world.SlaveCount = 0;
      world.PreyList.PurgeAndCensus(world);
      std::vector<int> left;
      for (Creature* m : Members(world.PreyList)) left.push_back(m->Id);
      EXPECT_EQ(left, kept) << where;
      EXPECT_EQ(world.PreyList.Size(), kept.size()) << where;
      EXPECT_EQ(world.SlaveCount, counters) << where;  // a Counter counts itself as a slave
      EXPECT_EQ(world.BugCount, bugs) << where;
      if (kept.empty()) {
        EXPECT_EQ(world.PreyList.Head, nullptr) << where;
      }
      // The next pass meets the members kept in list order, as the chain has them.
      std::vector<int> lived, counters_kept;
      for (Creature* m : Members(world.PreyList))
        if (auto* counter = dynamic_cast<Counter*>(m)) {
          counter->lives = &lived;
          counter->spawn_on_live = counter->dies_on_live = false;
          counters_kept.push_back(counter->Id);
        }
      world.PreyList.StepAll(world);
      EXPECT_EQ(lived, counters_kept) << where;
      world.PreyList.Done(heap);
      EXPECT_EQ(heap.BlocksInUse(), 0u) << where;
    }
  }
}

TEST_F(ListTest, AMemberAddedDuringAPassIsFirstSteppedInTheNext) {
  auto* a = Make<Counter>(world.PreyList, 0, 0);
  auto* b = Make<Counter>(world.PreyList, 0, 1);
  b->spawn_on_live = true;
  world.PreyList.StepAll(world);
  EXPECT_EQ(a->lived, 1);
  EXPECT_EQ(b->lived, 1);
  auto* newcomer = static_cast<Counter*>(world.PreyList.Head->Item);
  ASSERT_NE(newcomer, b);
  EXPECT_EQ(newcomer->lived, 0);
  b->spawn_on_live = false;
  world.PreyList.StepAll(world);
  EXPECT_EQ(newcomer->lived, 1);
  EXPECT_EQ(a->lived, 2);
}

TEST_F(ListTest, DoneReleasesEveryMemberAndNode) {
  for (int i = 0; i < 5; ++i) Make<colony::Bug>(world.PreyList, 100, 100);
  Make<colony::Slave>(world.PreyList, 100, 100);
  colony::SpawnMark(world, 1, 2);
  EXPECT_GT(heap.BlocksInUse(), 0u);
  world.PreyList.Done(heap);
  world.KillMarks.Done(heap);
  EXPECT_EQ(world.PreyList.Head, nullptr);
  EXPECT_EQ(world.KillMarks.Head, nullptr);
  EXPECT_EQ(heap.BlocksInUse(), 0u);
  EXPECT_EQ(heap.FreeUnitsAboveTop() * 16, heap.CapacityBytes());
  // An empty list takes every operation.
  world.PreyList.StepAll(world);
  world.PreyList.PurgeAndCensus(world);
  world.KillMarks.Purge(heap);
  world.PreyList.Done(heap);
}

// A member bigger than the four kinds, so that a pool holds members of two sizes.
class Wide : public Counter {
 public:
  using Counter::Counter;
  std::int64_t payload[3] = {};
};

TEST_F(ListTest, ThePoolMovesItsMembersWholeAndInOrderAndTheHeapSeesNothing) {
  // Grown into a bigger pool (everything moves) and compacted in place after most members
  // went (the members after a gap move down, a wide one over part of its old place). Members
  // are told apart by Id, 1 the oldest; a wide one also carries its Id in its payload.
  for (int i = 1; i <= 3000; ++i) {
    if (i % 3 == 0) {
      Make<Wide>(world.PreyList, 1, 0)->payload[2] = i;
    } else {
      Make<colony::Bug>(world.PreyList, 100, 100);
    }
  }
  auto check = [&](const char* when, const std::vector<int>& ids) {
    std::vector<int> seen;
    for (Creature* m : Members(world.PreyList)) {
      seen.push_back(m->Id);
      if (m->Id % 3 == 0) {
        auto* w = dynamic_cast<Wide*>(m);
        ASSERT_NE(w, nullptr) << when;
        ASSERT_EQ(w->payload[2], m->Id) << when;
      } else {
        ASSERT_NE(dynamic_cast<colony::Bug*>(m), nullptr) << when;
      }
    }
    EXPECT_EQ(seen, ids) << when;
    EXPECT_EQ(world.PreyList.Size(), ids.size()) << when;
  };
  std::vector<int> ids;
  for (int id = 3000; id >= 1; --id) ids.push_back(id);
  const std::size_t blocks = heap.BlocksInUse(), above = heap.FreeUnitsAboveTop();
  world.PreyList.Reserve(3000, 4 * 1024 * 1024);
  check("grown", ids);
  EXPECT_EQ(heap.BlocksInUse(), blocks);
  EXPECT_EQ(heap.FreeUnitsAboveTop(), above);

  // Of the oldest six only bug 4 goes: bug 5 and the wide 6 move down by a bug's size, which is
  // less than the wide one's own. Past them runs of three go.
  auto dies = [](int id) { return id == 4 || (id > 6 && id % 4 != 0); };
  std::vector<int> kept;
  for (int id : ids)
    if (!dies(id)) kept.push_back(id);
  for (Creature* m : Members(world.PreyList)) m->Dead = dies(m->Id);
  world.PreyList.PurgeAndCensus(world);
  check("purged", kept);
  // The next pass begins by compacting; each member still lives exactly once.
  world.PreyList.StepAll(world);
  check("compacted", kept);
  for (Creature* m : Members(world.PreyList)) {
    if (auto* w = dynamic_cast<Wide*>(m)) {
      EXPECT_EQ(w->lived, 1);
    }
  }
  world.PreyList.Done(heap);
  EXPECT_EQ(heap.BlocksInUse(), 0u);
}

TEST_F(ListTest, CensusZeroesOnlyTheKindsOfItsOwnList) {
  world.params.CubLifeSpan = 100;
  Make<colony::Slave>(world.PreyList, 200, 200);
  Make<colony::Cub>(world.PreyList, 200, 210);  // a cub at the head
  world.HunterCount = 42;
  world.BugCount = 9;
  world.PreyList.PurgeAndCensus(world);
  EXPECT_EQ(world.BugCount, 0);
  EXPECT_EQ(world.CubCount, 1);
  EXPECT_EQ(world.SlaveCount, 1);
  EXPECT_EQ(world.HunterCount, 42);
  Make<colony::Hunter>(world.HunterList, 300, 300);
  world.SlaveCount = 77;
  world.HunterList.PurgeAndCensus(world);
  EXPECT_EQ(world.HunterCount, 1);
  EXPECT_EQ(world.SlaveCount, 77);
}

TEST_F(ListTest, CensusOfAnEmptyListOrABlackHeadCountsTheTrueLiveNumbers) {
  world.BugCount = world.CubCount = world.SlaveCount = 5;
  world.HunterCount = 5;
  world.PreyList.PurgeAndCensus(world);
  EXPECT_EQ(world.BugCount + world.CubCount + world.SlaveCount, 0);
  EXPECT_EQ(world.HunterCount, 5);
  world.HunterList.PurgeAndCensus(world);
  EXPECT_EQ(world.HunterCount, 0);
  // A crowded hunter drawn black stays in the list until the next purge; it still counts as
  // one of the hunters the list holds, and the counter is rebuilt all the same.
  Make<colony::Hunter>(world.HunterList, 300, 300);
  Make<colony::Hunter>(world.HunterList, 310, 300)->Colour = 0;
  world.HunterCount = 99;
  world.SlaveCount = 3;
  world.HunterList.PurgeAndCensus(world);
  EXPECT_EQ(world.HunterCount, 2);
  EXPECT_EQ(world.SlaveCount, 3);
}

TEST_F(ListTest, HasMarkMatchesColumnAndRowExactly) {
  colony::SpawnMark(world, 7, 5);  // row 7, column 5
  const struct {
    std::int16_t x, y;
    bool marked;
  } cases[] = {{5, 7, true}, {7, 5, false}, {6, 7, false}, {5, 8, false}};
  for (const auto& c : cases) {
    bool flag = false;
    world.KillMarks.HasMark(c.x, c.y, flag);
    EXPECT_EQ(flag, c.marked) << c.x << "," << c.y;
  }
  bool already = true;
  world.KillMarks.HasMark(100, 100, already);
  EXPECT_TRUE(already);  // never cleared here
}

TEST_F(ListTest, ShowCountBlanksItsFieldAndDrawsTheNumberOfMarks) {
  for (int y = 8; y < 25; ++y)
    for (int x = 25; x < 140; ++x) screen.PutPixel(x, y, 2);
  world.KillMarks.ShowCount(screen);
  platform::Screen zero;
  for (int y = 8; y < 25; ++y)
    for (int x = 25; x < 140; ++x) zero.PutPixel(x, y, 2);
  support::DrawNumber(zero, 30, 10, 0);
  EXPECT_EQ(screen.Hash(), zero.Hash());
  for (int i = 0; i < 3; ++i) colony::SpawnMark(world, 1, 1);
  world.KillMarks.ShowCount(screen);
  support::DrawNumber(zero, 30, 10, 3);
  EXPECT_EQ(screen.Hash(), zero.Hash());
  world.KillMarks.Purge(heap);  // every mark is spent
  EXPECT_EQ(MarkCount(world.KillMarks), 0);
}

}  // namespace
