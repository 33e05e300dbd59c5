// Watching a run, as a script does it headless: --inspect's line against the world the same seed
// builds in this process, and --controls with the keys on standard input, each byte a key.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "colony/creature.h"
#include "colony/inspect.h"
#include "colony/simulation.h"
#include "common/experiments.h"
#include "common/process.h"

namespace {

using testing_support::FreshDirectory;
using testing_support::NotesOfTheRun;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::TestName;
using testing_support::WithoutNotes;

ProcessResult ProgramMain(const char* binary, std::vector<std::string> args,
                          const std::string& input) {
  args.insert(args.begin(), binary);
  return RunProcess({args, FreshDirectory(TestName()), input, {}, {}, 120});
}

long long TicksOf(const ProcessResult& r) {
  std::smatch m;
  const std::regex ticks(": ([0-9]+) ticks,");
  return std::regex_search(r.err, m, ticks) ? std::stoll(m[1]) : -1;
}

// The points where most individuals stand after `ticks` ticks of the colony of `seed` (the
// shipped parameters are the fixed build's), and one where nobody does.
struct Points {
  std::pair<int, int> crowded, single;
};
Points Find(const colony::Simulation& sim) {
  std::map<std::pair<int, int>, int> standing;
  for (const colony::CreatureList* list : {&sim.world().PreyList, &sim.world().HunterList})
    for (auto* n = list->Head; n != nullptr; n = n->Next) ++standing[{n->Item->X, n->Item->Y}];
  Points p{standing.begin()->first, standing.begin()->first};
  for (const auto& [point, n] : standing) {
    if (n > standing[p.crowded]) p.crowded = point;
    if (n == 1) p.single = point;
  }
  return p;
}

TEST(ColonyInspect, TheLineIsThatOfTheWorldAfterTheLastTick) {
  // The first tick after which young share their parent's point (they do until they first step).
  colony::Simulation sim({.seed = 3});
  Points points;
  do {
    sim.Step(1);
    points = Find(sim);
  } while (colony::IndividualsAt(sim.world(), points.crowded.first, points.crowded.second).size() <
               2 &&
           sim.tick() < 5000);
  const std::pair<int, int> panel{400, 50};  // the panel's labels: nobody stands on text
  const std::string ticks = std::to_string(sim.tick());
  for (const auto& [x, y] : {points.crowded, points.single, panel}) {
    const auto found = colony::IndividualsAt(sim.world(), x, y);
    const std::string point = std::to_string(x) + "," + std::to_string(y);
    const auto r = ProgramMain(
        COLONY_BIN, {"--headless", "--seed", "3", "--ticks", ticks, "--inspect", point}, "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, colony::InspectionJson(sim.tick(), x, y, found) + "\n") << point;
    const std::size_t expected = std::make_pair(x, y) == panel           ? 0
                                 : std::make_pair(x, y) == points.single ? 1
                                                                         : 2;
    EXPECT_GE(found.size(), expected) << point;
    if (expected < 2) {
      EXPECT_EQ(found.size(), expected) << point;
    }
  }
}

TEST(ColonyControls, KeysFromStandardInputPauseStepAndEnd) {
  const std::vector<std::string> controls = {"--controls"};
  const struct {
    const char* keys;
    std::vector<std::string> flags;
    long long ticks;
  } cases[] = {
      // A pause after the first tick, two steps, then the input ends while paused.
      {" ..", controls, 3},
      // '+' and '-' only change the speed; 'q' ends the run after the tick it came in.
      {"+-q", controls, 1},
      {" .q", controls, 2},
      // Paused before the first tick: each '.' is one.
      {"...", {"--controls", "--paused"}, 3},
      {"q", {"--controls", "--paused"}, 0},
      // Without --controls the first byte ends the run after its tick, whatever it is.
      {" ..", {"--speed", "1000000"}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--headless", "--seed", "2", "--inspect", "1,1"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const auto r = ProgramMain(COLONY_BIN, args, c.keys);
    ASSERT_EQ(r.exit_code, 0) << c.keys << ": " << r.err;
    EXPECT_EQ(TicksOf(r), c.ticks) << c.keys << ": " << r.err;
    EXPECT_EQ(r.out.rfind("{\"tick\":" + std::to_string(c.ticks) + ",\"x\":1,\"y\":1,", 0), 0u)
        << c.keys << ": " << r.out;
  }
}

TEST(ColonyControls, ARunWithControlsIsTheRunWithout) {
  const std::string dir = FreshDirectory(TestName());
  const auto run = [&dir](std::vector<std::string> args, const std::string& keys) {
    args.insert(args.begin(), COLONYFIX_BIN);
    return RunProcess({args, dir, keys, {}, {}, 120});
  };
  const auto watched = run({"--headless", "--controls", "--seed", "4", "--ticks", "300", "--stats",
                            "w.csv", "--speed", "1000000"},
                           " ....... ");
  const auto plain = run({"--headless", "--seed", "4", "--ticks", "300", "--stats", "p.csv"}, "");
  ASSERT_EQ(watched.exit_code, 0) << watched.err;
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(watched.err, plain.err);
  const std::string with = testing_support::ReadFile(dir + "/w.csv");
  ASSERT_NE(with.find("\n300,"), std::string::npos) << with;
  const std::string without = testing_support::ReadFile(dir + "/p.csv");
  // The same rows, and the same notes but for when, as what and how long each ran.
  EXPECT_EQ(WithoutNotes(with), WithoutNotes(without));
  EXPECT_EQ(NotesOfTheRun(with), NotesOfTheRun(without));
}

}  // namespace
