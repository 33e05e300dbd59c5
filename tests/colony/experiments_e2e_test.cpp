// The colony's experiment flags as a user runs them: the statistics file, --params, --heap-kib,
// --record through ffmpeg and the progress line; what bad input does; and that none of them
// changes the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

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
using testing_support::ReadStats;
using testing_support::RunProcess;
using testing_support::WithoutNotes;

using testing_support::TestName;

ProcessResult Colony(const std::string& dir, std::vector<std::string> args,
                     std::vector<std::string> env = {}) {
  args.insert(args.begin(), COLONY_BIN);
  return RunProcess({args, dir, "", std::move(env), {}, 300});
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

constexpr const char* kShippedValues = "500 500 1200 600 75 150 200 100 20 3 40\n";

TEST(ColonyExperiment, StatisticsAndRecordingLeaveTheRunAsItWas) {
  const std::string plain = FreshDirectory(TestName() + "_plain");
  const std::string dir = FreshDirectory(TestName());
  const auto a =
      Colony(plain, {"--headless", "--seed", "5", "--ticks", "400", "--snapshot", "end.png"});
  const auto b =
      Colony(dir, {"--headless", "--seed", "5", "--ticks", "400", "--snapshot", "end.png",
                   "--stats", "run.csv", "--record", "run.gif", "--record-every", "25"});
  ASSERT_EQ(a.exit_code, 0) << a.err;
  ASSERT_EQ(b.exit_code, 0) << b.err;
  EXPECT_EQ(b.err, a.err);  // the same summary line, and nothing else
  const auto picture = Picture(dir + "/end.png");
  EXPECT_TRUE(picture == Picture(plain + "/end.png"));
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"end.png", "run.csv", "run.gif", "trace.dat"}));

  // One row per tick, the last one the summary's counts; day and year as the panel showed them.
  const auto stats = ReadStats(dir + "/run.csv");
  ASSERT_EQ(stats.rows.size(), 400u);
  for (std::size_t i = 0; i < stats.rows.size(); ++i) ASSERT_EQ(stats.At(i, "tick"), i + 1);
  EXPECT_EQ(stats.At(0, "day"), 1);
  EXPECT_EQ(stats.At(364, "day"), 0);
  EXPECT_EQ(stats.At(364, "year"), 1);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(b.err, m,
                        std::regex("bugs (\\d+), cubs (\\d+), slaves (\\d+), hunters (\\d+), "
                                   "total since start (\\d+), skipped creations (\\d+)")));
  const std::size_t last = 399;
  EXPECT_EQ(stats.At(last, "bugs"), std::stoll(m[1]));
  EXPECT_EQ(stats.At(last, "cubs"), std::stoll(m[2]));
  EXPECT_EQ(stats.At(last, "slaves"), std::stoll(m[3]));
  EXPECT_EQ(stats.At(last, "hunters"), std::stoll(m[4]));
  EXPECT_EQ(stats.At(last, "total_alive"),
            std::stoll(m[1]) + std::stoll(m[2]) + std::stoll(m[3]) + std::stoll(m[4]));
  EXPECT_EQ(stats.At(last, "created"), std::stoll(m[5]));
  EXPECT_EQ(stats.At(last, "skipped_creations"), std::stoll(m[6]));

  // Every 25th tick, the last of them the final screen, colour for colour.
  const auto video = testing_support::ProbeVideo(dir + "/run.gif");
  EXPECT_EQ(video.frames, 16);
  EXPECT_EQ(video.width, 640);
  EXPECT_EQ(video.height, 480);
  EXPECT_TRUE(testing_support::LastFrame(dir + "/run.gif", dir) == testing_support::ToRgb(picture));
}

// Run once with a clock seed and a parameter file of its own, then again from nothing but what
// the first statistics file says: the same file, byte for byte.
TEST(ColonyExperiment, ARunRepeatedFromItsStatisticsFileGivesTheSameFile) {
  const std::string dir = FreshDirectory(TestName());
  std::ofstream(dir + "/hunters.dat") << "500 500 1200 2000 75 150 200 100 20 3 $28\n";
  const auto first = Colony(dir, {"--headless", "--ticks", "300", "--params", "hunters.dat",
                                  "--heap-kib", "2048", "--stats", "first.csv"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto notes = ReadStats(dir + "/first.csv").notes;
  EXPECT_EQ(notes.at("program"), "colony 1.0.0");
  EXPECT_EQ(notes.at("heap_kib"), "2048");
  std::string values = notes.at("parameters");
  EXPECT_NE(values.find("HunterLifeSpan=2000"), std::string::npos) << values;
  EXPECT_NE(values.find("HunterSightRange=40"), std::string::npos) << values;
  values = std::regex_replace(values, std::regex("[A-Za-z]+="), "");
  std::ofstream(dir + "/again.dat") << values << "\n";
  const auto again =
      Colony(dir, {"--headless", "--ticks", "300", "--seed", notes.at("seed"), "--params",
                   "again.dat", "--heap-kib", notes.at("heap_kib"), "--stats", "again.csv"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(WithoutNotes(ReadFile(dir + "/again.csv")), WithoutNotes(ReadFile(dir + "/first.csv")));
  EXPECT_EQ(NotesOfTheRun(ReadFile(dir + "/again.csv")),
            NotesOfTheRun(ReadFile(dir + "/first.csv")));
}

TEST(ColonyExperiment, TheParameterFileOfParamsIsReadLikeTheMappedOne) {
  const std::string dir = FreshDirectory(TestName());
  std::ofstream(dir + "/shipped.dat") << kShippedValues;
  const auto mapped = Colony(dir, {"--headless", "--seed", "9", "--ticks", "200"});
  const auto given =
      Colony(dir, {"--headless", "--seed", "9", "--ticks", "200", "--params", "shipped.dat"});
  ASSERT_EQ(given.exit_code, 0) << given.err;
  EXPECT_EQ(given.err, mapped.err);

  fs::create_directory(dir + "/a_directory");
  std::ofstream(dir + "/bad.dat") << "500 500 x";
  const struct {
    const char* path;
    int code;
  } failures[] = {
      {"no/such/dir/p.dat", 3}, {"missing.dat", 2}, {"bad.dat", 106}, {"a_directory", 5}};
  for (const auto& f : failures) {
    const std::string run = FreshDirectory(TestName() + "_" + std::to_string(f.code));
    fs::copy(dir + "/bad.dat", run + "/bad.dat");
    fs::create_directory(run + "/a_directory");
    std::ofstream(run + "/stats.csv") << "old";
    const auto r = Colony(run, {"--headless", "--ticks", "5", "--params", f.path, "--stats",
                                "stats.csv", "--record", "r.mp4"});
    EXPECT_EQ(r.exit_code, f.code) << f.path;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(std::string("parameter file ") + f.path), std::string::npos) << r.err;
    // Nothing was made, and the old statistics file is as it was.
    EXPECT_EQ(Names(run), (std::vector<std::string>{"a_directory", "bad.dat", "stats.csv"}));
    EXPECT_EQ(ReadFile(run + "/stats.csv"), "old");
  }
}

// One line (with the usage where the line itself is wrong), exit 64, and nothing made at all:
// no trace file, no temporary file, no output. Two outputs of one file, or an output over an
// input, are told by what the names lead to, however they are spelt.
TEST(ColonyExperiment, BadExperimentInputIsOneLineAndExit64) {
  const struct {
    std::vector<std::string> args;
    const char* says;
    bool usage;
    bool no_path = false;  // ffmpeg taken off PATH
  } cases[] = {
      {{"--stats", "no/such/dir/run.csv"}, "statistics file no/such/dir/run.csv", false},
      {{"--stats", "a_directory"}, "statistics file a_directory", false},
      {{"--record", "no/such/dir/run.mp4"}, "recording no/such/dir/run.mp4", false},
      {{"--record", "run.mp4"}, "ffmpeg", false, true},
      {{"--snapshot", "no/such/dir/end.png"}, "snapshot no/such/dir/end.png", false},
      {{"--snapshot", "a_directory"}, "snapshot a_directory", false},
      {{"--checkpoint", "no/such/dir/run.ck"}, "checkpoint no/such/dir/run.ck", false},
      {{"--record", "run.avi"}, "--record", true},
      {{"--record", "run.gif", "--record-every", "0"}, "--record-every", true},
      {{"--heap-kib", "0"}, "--heap-kib", true},
      {{"--heap-kib", "65537"}, "--heap-kib", true},
      {{"--heap-kib", "lots"}, "--heap-kib", true},
      {{"--stats", "x.gif", "--record", "x.gif"}, "--stats and --record name the same file", false},
      {{"--stats", "./same.csv", "--snapshot", "same.csv"},
       "--snapshot and --stats name the same",
       false},
      {{"--stats", "same.csv", "--checkpoint", "a_directory/../same.csv"},
       "--stats and --checkpoint name the same file",
       false},
      {{"--params", "p.dat", "--stats", "p.dat"}, "--stats and --params name the same file", false},
      {{"--params", "p.dat", "--snapshot", "to_p.dat"}, "--snapshot and --params", false},
  };
  for (const auto& c : cases) {
    const std::string dir = FreshDirectory(TestName());
    fs::create_directory(dir + "/a_directory");
    std::ofstream(dir + "/p.dat") << kShippedValues;
    fs::create_symlink("p.dat", dir + "/to_p.dat");
    std::vector<std::string> args = {"--headless", "--ticks", "50"};
    // A statistics file that can be made beside each case, unless the case names its own.
    if (std::find(c.args.begin(), c.args.end(), "--stats") == c.args.end())
      args.insert(args.end(), {"--stats", "ok.csv"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = Colony(
        dir, args, c.no_path ? std::vector<std::string>{"PATH="} : std::vector<std::string>{});
    EXPECT_EQ(r.exit_code, 64) << c.says;
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(first.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("usage:") != std::string::npos, c.usage) << r.err;
    if (!c.usage) {
      EXPECT_EQ(Lines(r.err), 1) << r.err;
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a_directory", "p.dat", "to_p.dat"})) << c.says;
    EXPECT_TRUE(fs::is_empty(dir + "/a_directory")) << c.says;
    EXPECT_EQ(ReadFile(dir + "/p.dat"), kShippedValues) << c.says;
    EXPECT_TRUE(fs::is_symlink(dir + "/to_p.dat")) << c.says;
  }
}

// A run that goes on from its checkpoint may write the next checkpoint in its place (a batch
// job that is requeued), though no other output may name what it resumes.
TEST(ColonyExperiment, AResumedRunMayReplaceItsOwnCheckpoint) {
  const std::string dir = FreshDirectory(TestName());
  const auto first = Colony(dir, {"--headless", "--seed", "3", "--ticks", "40", "--checkpoint",
                                  "run.ck", "--stats", "a.csv"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto again = Colony(dir, {"--headless", "--ticks", "80", "--resume", "run.ck",
                                  "--checkpoint", "run.ck", "--stats", "b.csv"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(ReadStats(dir + "/b.csv").rows.size(), 40u);
  const auto third = Colony(dir, {"--headless", "--ticks", "90", "--resume", "run.ck",
                                  "--checkpoint", "next.ck", "--stats", "run.ck"});
  EXPECT_EQ(third.exit_code, 64) << third.err;
  EXPECT_NE(third.err.find("--stats and --resume name the same file"), std::string::npos)
      << third.err;
  const auto last = Colony(dir, {"--headless", "--ticks", "120", "--resume", "run.ck"});
  EXPECT_EQ(last.exit_code, 0) << last.err;
  EXPECT_NE(last.err.find("120 ticks"), std::string::npos) << last.err;
}

TEST(ColonyExperiment, TheHeapSizeIsTheUsersChoice) {
  const std::string dir = FreshDirectory(TestName());
  // Too small for the start-up colony: the heap report, and the statistics as far as they got.
  const auto tiny = Colony(dir, {"--headless", "--ticks", "50", "--heap-kib", "1", "--stats",
                                 "tiny.csv", "--snapshot", "tiny.png"});
  EXPECT_EQ(tiny.exit_code, 203);
  EXPECT_EQ(tiny.err, "colony: Runtime error 203: heap overflow\n");
  const auto tiny_stats = ReadStats(dir + "/tiny.csv");
  EXPECT_EQ(tiny_stats.notes.at("heap_kib"), "1");
  EXPECT_TRUE(tiny_stats.rows.empty());
  EXPECT_TRUE(fs::exists(dir + "/tiny.png"));

  // Small: the heap fills while the colony runs, breeding waits and the run goes on.
  const auto small = Colony(dir, {"--headless", "--seed", "5", "--ticks", "1500", "--heap-kib",
                                  "16", "--stats", "small.csv"});
  ASSERT_EQ(small.exit_code, 0) << small.err;
  const auto small_stats = ReadStats(dir + "/small.csv");
  long long low_rows = 0;
  for (std::size_t i = 0; i < small_stats.rows.size(); ++i) {
    const bool low = small_stats.At(i, "low_memory") == 1;
    low_rows += low;
    ASSERT_EQ(low, small_stats.At(i, "heap_free_units") < 256) << i;
  }
  EXPECT_GT(low_rows, 100);

  // The heap bounds the colony: each individual takes at least 64 bytes with its node.
  const int kib[] = {32, 512};
  long long peak[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const std::string csv = std::to_string(kib[i]) + ".csv";
    ASSERT_EQ(Colony(dir, {"--headless", "--seed", "5", "--ticks", "1500", "--heap-kib",
                           std::to_string(kib[i]), "--stats", csv})
                  .exit_code,
              0);
    const auto stats = ReadStats(dir + "/" + csv);
    for (std::size_t r = 0; r < stats.rows.size(); ++r)
      peak[i] = std::max(peak[i], stats.At(r, "total_alive"));
    EXPECT_LE(peak[i] * 64, kib[i] * 1024);
  }
  EXPECT_GT(peak[1], 8 * peak[0]) << peak[0] << " " << peak[1];
}

TEST(ColonyExperiment, EachContainerGetsItsFramesAtTheScreensSize) {
  const struct {
    const char* file;
    const char* codec;
  } cases[] = {{"run.mp4", "h264"}, {"run.webm", "vp9"}, {"run.gif", "gif"}};
  for (const auto& c : cases) {
    const std::string dir = FreshDirectory(TestName());
    const auto r = Colony(dir, {"--headless", "--seed", "3", "--ticks", "300", "--record", c.file,
                                "--record-every", "10"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;  // the summary only: ffmpeg says nothing
    const auto video = testing_support::ProbeVideo(dir + "/" + c.file);
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(video.height, 480);
    EXPECT_EQ(video.frames, 30) << c.file;
    EXPECT_EQ(Names(dir), (std::vector<std::string>{c.file, "trace.dat"}));
  }
}

TEST(ColonyExperiment, AnFfmpegThatDiesDuringTheRunCostsOnlyTheVideo) {
  const std::string dir = FreshDirectory(TestName());
  fs::create_directory(dir + "/bin");
  // Takes about two frames, then gives up as a broken encoder would.
  std::ofstream(dir + "/bin/ffmpeg")
      << "#!/bin/sh\nhead -c 2000000 >/dev/null\necho 'encoder broke' >&2\nexit 1\n";
  chmod((dir + "/bin/ffmpeg").c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto r = Colony(dir,
                        {"--headless", "--seed", "4", "--ticks", "200", "--record", "run.mp4",
                         "--record-every", "1", "--stats", "run.csv", "--snapshot", "end.png"},
                        {"PATH=" + dir + "/bin:" + path});
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(Lines(r.err), 2) << r.err;
  EXPECT_EQ(r.err.rfind("colony: 200 ticks", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("colony: the recording run.mp4 was not kept: ffmpeg ended with status 1: "
                       "encoder broke\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"bin", "end.png", "run.csv", "trace.dat"}));
  EXPECT_EQ(ReadStats(dir + "/run.csv").rows.size(), 200u);
}

// The standard error of a run on a terminal of its own, as a person at it sees it.
std::string RunOnATerminal(const std::string& dir, std::vector<std::string> args) {
  int terminal;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);  // no key pressed
    dup2(null, 1);
    args.insert(args.begin(), COLONY_BIN);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string seen;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(terminal, chunk, sizeof chunk);
    if (got <= 0) break;  // EIO once the program has ended
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  return seen;
}

TEST(ColonyExperiment, AProgressLineOnlyOnATerminal) {
  const std::string dir = FreshDirectory(TestName());
  const std::vector<std::string> args = {"--headless", "--seed", "2", "--ticks", "5000"};
  const std::string seen = RunOnATerminal(dir, args);
  EXPECT_TRUE(
      std::regex_search(seen, std::regex("\rtick \\d+ of 5000 \\(\\d+/s, \\d+ s left\\): "
                                         "bugs \\d+, cubs \\d+, slaves \\d+, hunters \\d+")))
      << seen;
  // Blanked before the summary, which starts a clean line.
  EXPECT_TRUE(std::regex_search(seen, std::regex(" +\rcolony: 5000 ticks, [^\r]*\r\n$"))) << seen;

  const auto piped = Colony(dir, {"--headless", "--seed", "2", "--ticks", "300"});
  EXPECT_EQ(piped.err.find('\r'), std::string::npos);
  EXPECT_EQ(Lines(piped.err), 1) << piped.err;
}

}  // namespace
