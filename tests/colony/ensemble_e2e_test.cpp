// Ensembles and summaries of the colony programs as a user runs them: a run inside an ensemble
// of eight on eight threads is the run alone, file for file and pixel for pixel; each summary
// row says what the run's statistics file says; failing runs and bad input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "common/experiments.h"
#include "common/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::Names;
using testing_support::NotesOfTheRun;
using testing_support::Picture;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::ReadNotes;
using testing_support::ReadStats;
using testing_support::RunProcess;
using testing_support::WithoutNotes;
using testing_support::WithoutWallTimes;

using testing_support::TestName;

ProcessResult Program(const std::string& bin, const std::string& dir, std::vector<std::string> args,
                      std::string input = "", std::vector<std::string> env = {}) {
  args.insert(args.begin(), bin);
  return RunProcess({args, dir, std::move(input), std::move(env), {}, 600});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

constexpr const char* kColumns =
    "seed,ticks,bugs,cubs,slaves,hunters,peak_bugs,peak_bugs_tick,peak_cubs,peak_cubs_tick,"
    "peak_slaves,peak_slaves_tick,peak_hunters,peak_hunters_tick,bugs_died_out,cubs_died_out,"
    "slaves_died_out,hunters_died_out,created,skipped_creations,end,wall_s";

struct ProgramCase {
  const char* name;
  const char* bin;
};
const ProgramCase kPrograms[] = {{"colony", COLONY_BIN}, {"colonyfix", COLONYFIX_BIN}};

// Eight seeds alone, one process each, and the same eight as one ensemble on eight threads,
// which is also given keys it must not read.
TEST(Ensemble, ARunInAnEnsembleOfEightIsTheRunAlone) {
  constexpr int kFirst = 40, kRuns = 8;
  const std::string ticks = "1000";  // the prey grow, most hunters die out
  for (const ProgramCase& p : kPrograms) {
    const std::string dir = FreshDirectory(TestName() + "_" + p.name);
    const auto ensemble =
        Program(p.bin, dir,
                {"--headless", "--runs", "8", "--jobs", "8", "--seed", std::to_string(kFirst),
                 "--ticks", ticks, "--stats", "e.csv", "--snapshot", "e.png"},
                "q\nq\n");
    ASSERT_EQ(ensemble.exit_code, 0) << ensemble.err;
    EXPECT_EQ(ensemble.err, "");  // no run's summary line, no sanitizer report
    const auto rows = Lines(WithoutWallTimes(ensemble.out));
    ASSERT_EQ(rows.size(), 1u + kRuns) << ensemble.out;
    EXPECT_EQ(rows[0], kColumns);
    for (int i = 0; i < kRuns; ++i) {
      const std::string seed = std::to_string(kFirst + i);
      const std::string alone = FreshDirectory(TestName() + "_" + p.name + "_" + seed);
      const auto a = Program(p.bin, alone,
                             {"--headless", "--seed", seed, "--ticks", ticks, "--stats", "a.csv",
                              "--snapshot", "a.png", "--summary"});
      ASSERT_EQ(a.exit_code, 0) << a.err;
      EXPECT_EQ(WithoutWallTimes(a.out), rows[0] + "\n" + rows[1 + i] + "\n")
          << p.name << " seed " << seed;
      EXPECT_EQ(rows[1 + i].rfind(seed + "," + ticks + ",", 0), 0u) << rows[1 + i];
      const std::string stats = ReadFile(dir + "/e-" + seed + ".csv");
      const std::string stats_alone = ReadFile(alone + "/a.csv");
      EXPECT_FALSE(stats.empty());
      EXPECT_TRUE(WithoutNotes(stats) == WithoutNotes(stats_alone)) << p.name << " seed " << seed;
      EXPECT_EQ(NotesOfTheRun(stats), NotesOfTheRun(stats_alone)) << p.name << " seed " << seed;
      EXPECT_TRUE(Picture(dir + "/e-" + seed + ".png") == Picture(alone + "/a.png"))
          << p.name << " seed " << seed;
    }
    EXPECT_EQ(Names(dir).size(), 2u * kRuns + 1);  // and trace.dat
  }
}

// A row's fields by column name; "" for an empty field.
std::map<std::string, std::string> Fields(const std::string& row) {
  std::map<std::string, std::string> fields;
  std::stringstream names(kColumns), values(row + ",");
  std::string name, value;
  while (std::getline(names, name, ',') && std::getline(values, value, ',')) fields[name] = value;
  return fields;
}

// Seeds where bugs never hatch, where they hatch and die out, where hunters die out early or
// not at all; every figure of each row worked out again from the statistics file.
TEST(Summary, EachRowSaysWhatTheStatisticsFileSays) {
  const std::string dir = FreshDirectory(TestName());
  const auto r =
      Program(COLONY_BIN, dir,
              {"--headless", "--runs", "8", "--seed", "1", "--ticks", "1000", "--stats", "e.csv"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto rows = Lines(WithoutNotes(r.out));
  ASSERT_EQ(rows.size(), 9u);
  std::map<std::string, int> died_out_somewhere;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto row = Fields(rows[i]);
    const std::string seed = std::to_string(i);
    const auto stats = ReadStats(dir + "/e-" + seed + ".csv");
    ASSERT_EQ(stats.rows.size(), 1000u);
    EXPECT_EQ(row.at("seed"), seed);
    EXPECT_EQ(row.at("ticks"), "1000");
    const std::size_t last = stats.rows.size() - 1;
    for (const std::string kind : {"bugs", "cubs", "slaves", "hunters"}) {
      long long peak = -1, peak_tick = 0, fell = 0;
      bool above = false;
      for (std::size_t t = 0; t <= last; ++t) {
        const long long n = stats.At(t, kind);
        if (n > peak) peak = n, peak_tick = stats.At(t, "tick");
        if (n == 0 && t > 0 && stats.At(t - 1, kind) > 0) fell = stats.At(t, "tick");
        above = above || n > 0;
      }
      const bool died = above && stats.At(last, kind) == 0;
      EXPECT_EQ(row.at(kind), std::to_string(stats.At(last, kind))) << seed << " " << kind;
      EXPECT_EQ(row.at("peak_" + kind), std::to_string(peak)) << seed << " " << kind;
      EXPECT_EQ(row.at("peak_" + kind + "_tick"), std::to_string(peak_tick)) << seed << " " << kind;
      EXPECT_EQ(row.at(kind + "_died_out"), died ? std::to_string(fell) : "")
          << seed << " " << kind;
      died_out_somewhere[kind] += died;
    }
    EXPECT_EQ(row.at("created"), std::to_string(stats.At(last, "created")));
    EXPECT_EQ(row.at("skipped_creations"), std::to_string(stats.At(last, "skipped_creations")));
    EXPECT_EQ(row.at("end"), "ticks");
    EXPECT_EQ(row.at("wall_s"), ReadNotes(ReadFile(dir + "/e-" + seed + ".csv")).back().second);
  }
  // The seeds cover both kinds of ending.
  EXPECT_GT(died_out_somewhere["hunters"], 0);
  EXPECT_LT(died_out_somewhere["hunters"], 8);
  EXPECT_GT(died_out_somewhere["bugs"], 0);
}

// A single run with --summary writes its row on stdout; stderr keeps its line as without it.
TEST(Summary, ASingleRunsRowIsItsRowInAnEnsemble) {
  const std::string dir = FreshDirectory(TestName());
  const auto plain = Program(COLONY_BIN, dir, {"--headless", "--seed", "3", "--ticks", "500"});
  const auto single =
      Program(COLONY_BIN, dir, {"--headless", "--seed", "3", "--ticks", "500", "--summary"});
  const auto ensemble =
      Program(COLONY_BIN, dir, {"--headless", "--seed", "3", "--ticks", "500", "--runs", "1"});
  ASSERT_EQ(single.exit_code, 0);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(single.err, plain.err);
  EXPECT_EQ(WithoutWallTimes(single.out), WithoutWallTimes(ensemble.out));
  EXPECT_EQ(Lines(WithoutNotes(single.out)).size(), 2u);
}

// Every run fails at start-up: each says so with its seed, no row, the heap report's code.
TEST(Ensemble, RunsThatFailAreNamedBySeed) {
  const std::string dir = FreshDirectory(TestName());
  const auto r = Program(COLONY_BIN, dir,
                         {"--headless", "--runs", "3", "--seed", "7", "--ticks", "50", "--heap-kib",
                          "1", "--stats", "e.csv"});
  EXPECT_EQ(r.exit_code, 203);
  EXPECT_EQ(WithoutNotes(r.out), std::string(kColumns) + "\n");
  EXPECT_EQ(r.err,
            "colony: seed 7: Runtime error 203: heap overflow\n"
            "colony: seed 8: Runtime error 203: heap overflow\n"
            "colony: seed 9: Runtime error 203: heap overflow\n");
  // The statistics files are kept as far as they got, as a run alone keeps its own.
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"e-7.csv", "e-8.csv", "e-9.csv", "trace.dat"}));
}

// An output that cannot be made for any run (its directory is missing, there is no ffmpeg) is
// said once, before the header and before any run starts, and nothing is made.
TEST(Ensemble, OutputsThatCannotBeMadeStopItBeforeAnyRun) {
  const std::string empty_bin = FreshDirectory(TestName() + "_bin");
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* says;
  } cases[] = {
      {{"--stats", "none/e.csv"}, {}, "colony: cannot write the statistics file none/e-5.csv: "},
      {{"--stats", "/nonexistent/e.csv"},
       {},
       "colony: cannot write the statistics file /nonexistent/e-5.csv: "},
      {{"--record", "none/run.gif"}, {}, "colony: cannot write the recording none/run-5.gif: "},
      {{"--record", "run.mp4"}, {"PATH=" + empty_bin}, "colony: "},
  };
  for (const auto& c : cases) {
    const std::string dir = FreshDirectory(TestName());
    std::vector<std::string> args = {"--headless", "--runs", "20", "--seed", "5", "--ticks", "50"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = Program(COLONY_BIN, dir, args, "", c.env);
    EXPECT_EQ(r.exit_code, 64) << c.says;
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Names(dir), std::vector<std::string>{}) << c.says;
  }
}

// Recordings of many runs at once: each its own ffmpeg and video; an ffmpeg that dies costs only
// its run's video, never the process (the broken pipe is each writing thread's own).
TEST(Ensemble, EachRunRecordsItsOwnVideo) {
  const std::string dir = FreshDirectory(TestName());
  const auto r = Program(COLONY_BIN, dir,
                         {"--headless", "--runs", "2", "--seed", "3", "--ticks", "200", "--record",
                          "run.gif", "--record-every", "50"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* video : {"run-3.gif", "run-4.gif"})
    EXPECT_EQ(testing_support::ProbeVideo(dir + "/" + video).frames, 4) << video;

  const std::string broken = FreshDirectory(TestName() + "_broken");
  fs::create_directory(broken + "/bin");
  std::ofstream(broken + "/bin/ffmpeg")
      << "#!/bin/sh\nhead -c 2000000 >/dev/null\necho 'encoder broke' >&2\nexit 1\n";
  chmod((broken + "/bin/ffmpeg").c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto b = Program(COLONY_BIN, broken,
                         {"--headless", "--runs", "3", "--jobs", "3", "--seed", "1", "--ticks",
                          "200", "--record", "run.mp4", "--record-every", "1", "--stats", "e.csv"},
                         "", {"PATH=" + broken + "/bin:" + path});
  EXPECT_EQ(b.exit_code, 0);
  EXPECT_EQ(Lines(WithoutNotes(b.out)).size(), 4u) << b.out;
  EXPECT_EQ(b.err,
            "colony: seed 1: the recording run-1.mp4 was not kept: ffmpeg ended with status 1: "
            "encoder broke\n"
            "colony: seed 2: the recording run-2.mp4 was not kept: ffmpeg ended with status 1: "
            "encoder broke\n"
            "colony: seed 3: the recording run-3.mp4 was not kept: ffmpeg ended with status 1: "
            "encoder broke\n");
  for (const char* stats : {"e-1.csv", "e-2.csv", "e-3.csv"})
    EXPECT_EQ(ReadStats(broken + "/" + stats).rows.size(), 200u) << stats;
}

// One line naming the flag, the usage, exit 64; nothing run and nothing made.
TEST(Ensemble, BadEnsembleInputIsOneLineAndExit64) {
  const struct {
    const char* bin;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {COLONY_BIN, {"--headless", "--ticks", "9", "--runs", "0"}, "--runs: not a whole number"},
      {COLONY_BIN, {"--headless", "--ticks", "9", "--runs", "lots"}, "--runs: not a whole number"},
      {COLONY_BIN,
       {"--headless", "--ticks", "9", "--runs", "2", "--jobs", "abc"},
       "--jobs: not a whole number"},
      {COLONY_BIN,
       {"--headless", "--ticks", "9", "--runs", "2", "--jobs", "0"},
       "--jobs: not a whole number"},
      {COLONY_BIN, {"--ticks", "9", "--runs", "2"}, "--runs: only with --headless"},
      {COLONYFIX_BIN, {"--headless", "--runs", "2"}, "--runs: only with --ticks"},
      {COLONY_BIN, {"--headless", "--ticks", "9", "--jobs", "2"}, "--jobs: only with --runs"},
      {COLONYFIX_BIN, {"--ticks", "9", "--summary"}, "--summary: only with --headless"},
      {FORAGE_BIN, {"--headless", "--ticks", "9", "--runs", "2"}, "--runs: not taken by forage"},
      {FORAGE_BIN, {"--headless", "--summary"}, "--summary: not taken by forage"},
  };
  for (const auto& c : cases) {
    const std::string dir = FreshDirectory(TestName());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--stats", "e.csv"});
    const auto r = Program(c.bin, dir, args, "300\n");
    EXPECT_EQ(r.exit_code, 64) << c.says;
    const std::string first = r.err.substr(0, r.err.find('\n'));
    const std::string name = fs::path(c.bin).filename().string();
    EXPECT_EQ(first.rfind(name + ": " + c.says, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nusage: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Names(dir), std::vector<std::string>{}) << c.says;
  }
}

}  // namespace

namespace {

// Eight runs, two at once: all eight are begun, taking turns in the tail, and an interrupt
// comes while six of them wait for their turn. Every run begun ends at its tick as a run under
// way does: its row told "sigterm", its statistics file finished to that tick, its checkpoint
// written; nothing temporary is left.
TEST(Ensemble, AnInterruptWhileRunsWaitForTheirTurnEndsEveryRunBegun) {
  const std::string dir = FreshDirectory(TestName());
  testing_support::RunningProcess p = testing_support::StartProcess(
      {{COLONYFIX_BIN, "--headless", "--runs", "8", "--jobs", "2", "--seed", "1", "--ticks",
        "100000000", "--stats", "e.csv", "--checkpoint", "c.ck"},
       dir,
       "",
       {},
       {},
       120});
  const auto begun = [&] {
    for (int seed = 1; seed <= 8; ++seed)
      if (!fs::exists(dir + "/.e-" + std::to_string(seed) + ".csv.tmp-" + std::to_string(p.pid)))
        return false;
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!begun() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool all_begun = begun();
  kill(p.pid, SIGTERM);
  const ProcessResult r = testing_support::WaitProcess(p);
  ASSERT_TRUE(all_begun) << "not all eight runs began";
  EXPECT_EQ(r.exit_code, 143) << r.err;
  EXPECT_EQ(r.err, "");
  const auto rows = Lines(WithoutNotes(r.out));
  ASSERT_EQ(rows.size(), 9u) << r.out;
  for (int seed = 1; seed <= 8; ++seed) {
    const std::string name = std::to_string(seed);
    EXPECT_EQ(rows[seed].rfind(name + ",", 0), 0u) << rows[seed];
    EXPECT_NE(rows[seed].find(",sigterm,"), std::string::npos) << rows[seed];
    const auto stats = ReadStats(dir + "/e-" + name + ".csv");
    ASSERT_FALSE(stats.rows.empty()) << seed;
    EXPECT_EQ(stats.notes.at("end"), "sigterm") << seed;
    EXPECT_EQ(stats.notes.at("end_tick"), std::to_string(stats.rows.size())) << seed;
    // The row's tick is where the statistics file ends.
    EXPECT_EQ(rows[seed].rfind(name + "," + std::to_string(stats.rows.size()) + ",", 0), 0u)
        << rows[seed];
    EXPECT_TRUE(fs::is_regular_file(dir + "/c-" + name + ".ck")) << seed;
  }
  EXPECT_EQ(testing_support::TemporaryFiles(dir), std::vector<std::string>{});
}

}  // namespace
