// Faults that whole runs would show only as a different picture many ticks later, each caught
// where it happens: a restored run's statistics row counter for counter, a run at the heap's
// limit giving all of it back at its shut-down, the life span's boundary, and the hunters'
// order of stepping and marking.
#include <gtest/gtest.h>

#include "colony/fields.h"
#include "colony/simulation.h"
#include "common/colony_fixture.h"
#include "platform/state.h"

namespace {

using colony::Simulation;

std::string RowText(const colony::TickRow& row) {
  return platform::CsvRow<colony::TickRow>(colony::kStatsFields, row);
}

TEST(RestoredRun, ItsRowIsTheSavedRunsEveryCounter) {
  colony::Setup setup;
  setup.seed = 11;
  Simulation sim(setup);
  // A tick whose counters all differ from each other's slots: kill marks made, creations,
  // counts of every kind.
  do sim.Step(1);
  while (sim.row().counts.kill_marks < 2 && sim.tick() < 5000);
  ASSERT_GE(sim.row().counts.kill_marks, 2);
  const std::vector<std::uint8_t> saved = sim.Save();
  platform::StateReader in(saved);
  const std::unique_ptr<Simulation> restored = Simulation::Restore(setup.rules, in);
  EXPECT_EQ(RowText(restored->row()), RowText(sim.row()));
  EXPECT_EQ(restored->row().counts.kill_marks, sim.row().counts.kill_marks);
  EXPECT_EQ(restored->row().counts.created, sim.row().counts.created);
  for (int t = 0; t < 50; ++t) {
    sim.Step(1);
    restored->Step(1);
    ASSERT_EQ(RowText(restored->row()), RowText(sim.row())) << "tick " << sim.tick();
  }
}

TEST(HeapLimit, ARunThatFilledItsHeapGivesAllOfItBackAtItsShutDown) {
  colony::Setup setup;
  setup.seed = 5;
  setup.heap_bytes = 96 * 1024;
  setup.parameters.SlaveLitter = 100;  // litters that soon fill the heap
  Simulation sim(setup);
  while (sim.row().skipped_creations == 0 && sim.tick() < 3000) sim.Step(1);
  ASSERT_GT(sim.row().skipped_creations, 0u) << "the heap never filled";
  // Creations go on being refused for a while: each one refused must leave nothing behind.
  sim.Step(200);
  sim.ShutDown();
  EXPECT_EQ(sim.heap().BlocksInUse(), 0u);
  EXPECT_EQ(sim.heap().TotalFreeBytes(), sim.heap().CapacityBytes());
  EXPECT_EQ(sim.heap().FreeUnitsAboveTop() * platform::Heap::kGranule, sim.heap().CapacityBytes());
}

class ColonyRulesTest : public testing_support::ColonyTest {
 protected:
  colony::Creature* MakeKind(int colour) {
    switch (colour) {
      case 2:
        return Make<colony::Bug>(world.PreyList, 200, 200);
      case 3:
        return Make<colony::Cub>(world.PreyList, 200, 200);
      case 12:
        return Make<colony::Slave>(world.PreyList, 200, 200);
      default:
        return Make<colony::Hunter>(world.HunterList, 200, 200);
    }
  }
};

// An individual lives through the tick its age reaches its life span and dies in the next.
TEST_F(ColonyRulesTest, AnIndividualDiesOnlyOnceItsAgeIsPastItsLifeSpan) {
  const struct {
    const char* kind;
    int colour;
    bool successor;
  } kinds[] = {{"bug", 2, true}, {"cub", 3, true}, {"slave", 12, false}, {"hunter", 15, false}};
  for (const auto& k : kinds) {
    screen.Clear();
    world.PreyList.Done(heap);
    world.HunterList.Done(heap);
    colony::Creature* c = MakeKind(k.colour);
    c->LifeSpan = 10;
    c->Age = 9;
    c->MatureAge = 999;
    const colony::CreatureList& list = k.colour == 15 ? world.HunterList : world.PreyList;
    c->Live(world);
    EXPECT_EQ(c->Age, 10) << k.kind;
    EXPECT_FALSE(c->Dead) << k.kind << " at its life span";
    EXPECT_EQ(c->Colour, k.colour) << k.kind;
    EXPECT_EQ(screen.GetPixel(c->X, c->Y), k.colour) << k.kind;
    EXPECT_EQ(list.Head->Item, c) << k.kind << " has no successor yet";
    c->Live(world);
    EXPECT_TRUE(c->Dead) << k.kind << " past its life span";
    EXPECT_EQ(c->Colour, 0) << k.kind;
    EXPECT_EQ(screen.GetPixel(c->X, c->Y), 0) << k.kind;
    EXPECT_EQ(list.Head->Item != c, k.successor) << k.kind;
  }
}

// A hunter marks the prey around the point it stepped to, not the point it left.
TEST_F(ColonyRulesTest, AHunterStepsThenMarks) {
  auto* h = Make<colony::Hunter>(world.HunterList, 100, 100);
  h->LifeSpan = 500;
  h->TargetX = 20;  // far to the left: the step goes to column 99
  h->TargetY = 100;
  screen.PutPixel(98, 100, 2);   // a bug next to where it goes
  screen.PutPixel(101, 100, 2);  // a bug next to where it was
  // A step straight toward the target on its row: the column's draw leans nowhere, the row's
  // drifts nowhere.
  Script().Ints({0, 500});
  h->Live(world);
  random.UseScript(nullptr);
  ASSERT_EQ(h->X, 99);
  std::vector<std::pair<int, int>> marks;
  for (auto* n = world.KillMarks.Head; n != nullptr; n = n->Next)
    marks.push_back({n->Item->X, n->Item->Y});
  EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{98, 100}}));
  EXPECT_TRUE(h->Fed);
}

// A creation whose member fits but whose node does not is skipped whole: the member's block is
// given back, as a run at its heap's limit meets it (seldom, and only there).
TEST_F(ColonyRulesTest, ACreationWithoutRoomForItsNodeGivesItsMembersBlockBack) {
  world.start_up_done = true;
  const std::size_t member = platform::Heap::BlockBytes(sizeof(colony::Bug));
  ASSERT_EQ(heap.TotalFreeBytes(), heap.FreeUnitsAboveTop() * platform::Heap::kGranule);
  heap.Allocate(heap.TotalFreeBytes() - member);
  const std::size_t free = heap.TotalFreeBytes();
  const std::size_t blocks = heap.BlocksInUse();
  EXPECT_FALSE(colony::Spawn<colony::Bug>(world, world.PreyList, 100, 100));
  EXPECT_EQ(world.skipped_creations, 1u);
  EXPECT_EQ(heap.TotalFreeBytes(), free);
  EXPECT_EQ(heap.BlocksInUse(), blocks);
  EXPECT_EQ(world.PreyList.Head, nullptr);
}

}  // namespace
