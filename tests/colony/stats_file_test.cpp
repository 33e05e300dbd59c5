// The true counts beside the panel's 16-bit ones, and the statistics file made of them.
#include "colony/stats_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "colony/phases.h"
#include "colony/simulation.h"
#include "common/colony_fixture.h"

namespace {

using testing_support::ColonyTest;

// Wherever the panel's counts have not wrapped, the true ones are the same, tick after tick:
// the live counts of both censuses, one less than CreatedCount (the next Id) made in all, and
// every kill mark of the tick; halfway the heap is filled, so skipped creations are in it too.
TEST_F(ColonyTest, TrueCountsAgreeWithThePanelTickAfterTick) {
  // 1200 ticks make twenty spans of 60, against fewer than three of the default 500, so deaths and
  // purges fall inside the comparison many times over.
  world.params.BugLifeSpan = 60;
  world.params.CubLifeSpan = 60;
  colony::StartUp(world);
  EXPECT_EQ(world.true_counts.created, 120);
  long long marks = 0;
  std::vector<void*> filler;
  for (int t = 0; t < 1200; ++t) {
    // Taking 16-byte blocks until TryAllocate returns null leaves none of that size free, so
    // creations can fail from tick 600 on. The pointers are kept because the heap gets them back
    // at the end.
    if (t == 600)
      while (void* block = heap.TryAllocate(16)) filler.push_back(block);
    colony::Tick(world);
    const colony::World::TrueCounts& c = world.true_counts;
    ASSERT_EQ(c.bugs, world.BugCount) << t;
    ASSERT_EQ(c.cubs, world.CubCount) << t;
    ASSERT_EQ(c.slaves, world.SlaveCount) << t;
    ASSERT_EQ(c.hunters, world.HunterCount) << t;
    // Checked after the heap is filled as well: a skipped creation must not raise one of the two
    // numbers without the other, or they drift apart for the rest of the run.
    ASSERT_EQ(c.created + 1, world.CreatedCount) << t;
    ASSERT_EQ(c.kill_marks, MarkCount(world.KillMarks)) << t;
    marks += c.kill_marks;
  }
  // Without these two checks the loop could pass having compared zeros only: they prove that
  // creations were skipped and that kill marks were made.
  EXPECT_GT(world.skipped_creations, 0u);
  EXPECT_GT(marks, 0);
  for (void* block : filler) heap.Free(block);
}

// 8 MiB gives about 209 bytes for each of the 40001 creatures spawned below.
class BigWorld : public ColonyTest {
 protected:
  BigWorld() : ColonyTest(8 * 1024 * 1024) {}
};

TEST_F(BigWorld, TrueCountsGoOnWhereThePanelsWrap) {
  constexpr int kBugs = 40000;
  // Both coordinates run from 100 to 299, so the 40000 bugs fill a square of 200 by 200 with one
  // bug to a cell; i = 39999 gives 299 and 299.
  for (int i = 0; i < kBugs; ++i)
    colony::Spawn<colony::Bug>(world, world.PreyList, static_cast<std::int16_t>(100 + i % 200),
                               static_cast<std::int16_t>(100 + i / 200));
  colony::Spawn<colony::Hunter>(world, world.HunterList, 10, 10);
  // The live counts are read after these censuses, which set them.
  world.PreyList.PurgeAndCensus(world);
  world.HunterList.PurgeAndCensus(world);
  // As a 16-bit value 40000 becomes 40000 - 65536 = -25536.
  EXPECT_EQ(world.BugCount, static_cast<std::int16_t>(kBugs));  // wrapped below zero
  EXPECT_LT(world.BugCount, 0);
  EXPECT_EQ(world.true_counts.bugs, kBugs);
  EXPECT_EQ(world.true_counts.hunters, 1);
  EXPECT_EQ(world.true_counts.Alive(), kBugs + 1);
  EXPECT_EQ(world.true_counts.created, kBugs + 1);
  // A census counts afresh, in the true counts as in the panel's.
  world.PreyList.PurgeAndCensus(world);
  EXPECT_EQ(world.true_counts.bugs, kBugs);
}

// Returns what was written to the file and closes it, so the handle is dead afterwards. The length
// comes from ftell, which must therefore run while the position is still at the end of the output,
// before the rewind.
std::string Text(std::FILE* file) {
  std::fflush(file);
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  return text;
}

TEST(StatsFile, TheHeaderSaysHowToRepeatTheRun) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  colony::Parameters p = colony::kFixedParameters;
  p.HunterLitter = -1;
  run::Notes notes = {{"program", "colony 1.0.0"}};
  // The seed is the largest 64-bit unsigned value; passing through a signed type would print it as
  // -1. The caller's own note goes first, and the header keeps that order.
  for (const run::Note& n : colony::RunNotes(18446744073709551615ull, p, 768)) notes.push_back(n);
  colony::WriteStatsHeader(file, notes);
  EXPECT_EQ(Text(file),
            "# program colony 1.0.0\n"
            "# seed 18446744073709551615\n"
            "# parameters BugLifeSpan=500 CubLifeSpan=500 SlaveLifeSpan=1200 HunterLifeSpan=600 "
            "SlaveMatureAge=75 HunterMatureAge=150 SlaveGestation=200 HunterGestation=100 "
            "SlaveLitter=20 HunterLitter=-1 HunterSightRange=40\n"
            "# heap_kib 768\n"
            "tick,year,day,bugs,cubs,slaves,hunters,total_alive,created,kill_marks,"
            "heap_free_units,low_memory,skipped_creations\n");
}

TEST(StatsFile, ParametersWrittenReadBackAsAParameterFile) {
  colony::Parameters p{4464, -5, 0, 32767, -32768, 1, 2, 3, 4, 5, 6};
  std::string text = colony::ParameterText(p);
  // The file holds the values alone.
  for (const auto& f : colony::kParameterFields) {
    // Cutting out the name and its equals sign turns "BugLifeSpan=4464 CubLifeSpan=-5" into "4464
    // -5". The values keep their order, which is all that ties them to their fields when read
    // back.
    const auto at = text.find(std::string(f.name) + "=");
    ASSERT_NE(at, std::string::npos) << f.name;
    text.replace(at, f.name.size() + 1, "");
  }
  int error = 0;
  const colony::Parameters back = colony::ParseParameters(text, error);
  EXPECT_EQ(error, 0);
  for (const auto& f : colony::kParameterFields) EXPECT_EQ(back.*f.field, p.*f.field) << f.name;
}

TEST(StatsFile, ARowHoldsTheTickCalendarCountsAndHeap) {
  colony::Simulation sim({.heap_bytes = 8 * 1024 * 1024});
  sim.Step();
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  colony::TickRow row = sim.row();
  // Set by hand so that the last column differs from the 0 of low_memory beside it and a swap of
  // the two would show.
  row.skipped_creations = 7;
  colony::WriteStatsRow(file, row);
  const colony::World::TrueCounts& c = sim.counts();
  std::ostringstream want;
  want << "1,0,1," << c.bugs << ',' << c.cubs << ',' << c.slaves << ',' << c.hunters << ','
       << c.Alive() << ",120," << c.kill_marks << ',' << sim.heap().FreeUnitsAboveTop() << ",0,7\n";
  EXPECT_EQ(Text(file), want.str());
  EXPECT_EQ(c.slaves + c.hunters, c.Alive());
}

TEST(StatsFile, AResumedRunSaysWhereItCameFrom) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // The line break in the path must come out as \x0a: written raw, it would start a new line
  // without the leading #, which a reader would take for data.
  colony::WriteStatsHeader(
      file, colony::RunNotes(2, colony::kFixedParameters, 768, "runs/c\n1.ckpt", 10000));
  const std::string text = Text(file);
  EXPECT_NE(text.find("# heap_kib 768\n# resumed_from runs/c\\x0a1.ckpt\n# resumed_tick 10000\n"
                      "tick,"),
            std::string::npos)
      << text;
}

}  // namespace
