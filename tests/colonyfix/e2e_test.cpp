// The built colonyfix program: no parameter file, a silent graphics failure, the colony's run
// and its statistics.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/experiments.h"
#include "common/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::RunProcess;

using testing_support::TestName;

// The directory starts empty, so a clean exit here shows that the program needs no file of its own
// to run headless.
TEST(ColonyfixProgram, RunsWithoutAnyParameterFile) {
  const std::string dir = FreshDirectory(TestName());
  // The braces fill ProcessSpec by position: argv, cwd, input, env, unset, timeout_seconds. The
  // 120 is therefore the timeout in seconds, and the two empty braces leave the environment as it
  // is.
  const auto r = RunProcess(
      {{COLONYFIX_BIN, "--headless", "--seed", "3", "--ticks", "500"}, dir, "", {}, {}, 120});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("colonyfix: 500 ticks"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir + "/trace.dat"));
  EXPECT_EQ(fs::file_size(dir + "/trace.dat"), 0u);
}

TEST(ColonyfixProgram, WithoutADisplayItExits1AndWritesNothing) {
  const std::string dir = FreshDirectory(TestName());
  // The names go in the fifth place, unset, not in env, which takes NAME=VALUE. With --headless
  // left out, the program must open a real display and finds neither variable.
  const auto r = RunProcess({{COLONYFIX_BIN}, dir, "", {}, {"DISPLAY", "WAYLAND_DISPLAY"}, 60});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // The trace file is there even so, which means it is made before the program gives up on its
  // graphics.
  EXPECT_TRUE(fs::exists(dir + "/trace.dat"));
}

TEST(ColonyfixProgram, WithoutItsDriverDirectoryItExits1AndWritesNothing) {
  const std::string dir = FreshDirectory(TestName());
  // Headless mode keeps the display out of it, so the missing driver directory is what has to
  // cause the exit code of 1.
  const auto r = RunProcess({{NODRIVER_BIN, "--headless", "--ticks", "5"}, dir, "", {}, {}, 60});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(ColonyfixProgram, RefusesAParameterFileAndMakesNothing) {
  const std::string dir = FreshDirectory(TestName());
  // The stream is a temporary, destroyed at the semicolon, so the file is flushed and closed
  // before the program starts.
  std::ofstream(dir + "/p.dat") << "500 500 1200 600 75 150 200 100 20 3 40\n";
  const auto r = RunProcess({{COLONYFIX_BIN, "--headless", "--ticks", "5", "--params", "p.dat",
                              "--stats", "run.csv", "--record", "run.mp4"},
                             dir,
                             "",
                             {},
                             {},
                             60});
  EXPECT_EQ(r.exit_code, 64);
  // Only the first line of standard error is compared; the usage text after it is checked
  // separately.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "colonyfix: --params: not taken by colonyfix (its parameters are fixed)");
  EXPECT_NE(r.err.find("\nusage: colonyfix"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("--params FILE"), std::string::npos) << "not in its usage: " << r.err;
  // Names lists hidden files too, so this relies on WaitProcess having removed its .stdin, .stdout
  // and .stderr. It also shows that the refusal comes before trace.dat, run.csv or run.mp4 is
  // made.
  EXPECT_EQ(testing_support::Names(dir), std::vector<std::string>{"p.dat"});
}

// The fixed build's statistics name its own values and heap; its seed and heap repeat the run.
TEST(ColonyfixProgram, ARunRepeatedFromItsStatisticsFileGivesTheSameFile) {
  const std::string dir = FreshDirectory(TestName());
  // No seed is given, so the second run has to take it from the notes of this one.
  const auto first = RunProcess({{COLONYFIX_BIN, "--headless", "--ticks", "400", "--heap-kib",
                                  "4096", "--stats", "first.csv"},
                                 dir,
                                 "",
                                 {},
                                 {},
                                 120});
  // Fatal, unlike the other checks, because the rest of the test reads the file this run writes.
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto notes = testing_support::ReadStats(dir + "/first.csv").notes;
  EXPECT_EQ(notes.at("program"), "colonyfix 1.0.0");
  EXPECT_EQ(notes.at("parameters"),
            "BugLifeSpan=500 CubLifeSpan=500 SlaveLifeSpan=1200 HunterLifeSpan=600 "
            "SlaveMatureAge=75 HunterMatureAge=150 SlaveGestation=200 HunterGestation=100 "
            "SlaveLitter=20 HunterLitter=3 HunterSightRange=40");
  const auto again =
      RunProcess({{COLONYFIX_BIN, "--headless", "--ticks", "400", "--seed", notes.at("seed"),
                   "--heap-kib", notes.at("heap_kib"), "--stats", "again.csv"},
                  dir,
                  "",
                  {},
                  {},
                  120});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  const std::string a = testing_support::ReadFile(dir + "/again.csv"),
                    b = testing_support::ReadFile(dir + "/first.csv");
  // The tables must match to the byte. The notes are compared without started, command and wall_s,
  // which differ between the runs: the two commands name different output files, for one.
  EXPECT_EQ(testing_support::WithoutNotes(a), testing_support::WithoutNotes(b));
  EXPECT_EQ(testing_support::NotesOfTheRun(a), testing_support::NotesOfTheRun(b));
}

}  // namespace
