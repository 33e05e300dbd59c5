// The colony programs under bad files, interrupts and exhausted memory, as a user meets them:
// each has one defined outcome with its exit code, none hangs, and what was written is whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/experiments.h"
#include "common/process.h"
#include "run/png.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::ReadStats;
using testing_support::RunProcess;

using testing_support::TestName;

std::string CaseDirectory(const std::string& name) {
  // A world-readable place, so that a run as the unprivileged user can get in.
  const std::string dir = FreshDirectory(TestName() + "_" + name);
  fs::permissions(dir, fs::perms::all);
  return dir;
}

// A parameter file in each shape a user may hand over by mistake, through --params.
TEST(ReliabilityParameterFile, EveryKindOfFileHasItsOutcomeAndNoneHangs) {
  const struct {
    const char* name;
    void (*make)(const std::string& dir);  // lays out "p.dat" (or what the path names)
    const char* path;
    int code;
    bool unprivileged;
  } cases[] = {
      {"through_a_file", [](const std::string& d) { std::ofstream(d + "/p.dat") << "1"; },
       "p.dat/antdata.dat", 3, false},
      {"a_directory", [](const std::string& d) { fs::create_directory(d + "/p.dat"); }, "p.dat", 5,
       false},
      {"unreadable",
       [](const std::string& d) {
         std::ofstream(d + "/p.dat") << "500 500 1200 600 75 150 200 100 20 3 40";
         fs::permissions(d + "/p.dat", fs::perms::none);
       },
       "p.dat", 5, true},
      {"a_fifo", [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/p.dat").c_str(), 0644), 0); },
       "p.dat", 5, false},
      {"a_device", [](const std::string&) {}, "/dev/zero", 5, false},
      // No token at all: every value is 0, which is a valid (short-lived) colony.
      {"empty", [](const std::string& d) { std::ofstream(d + "/p.dat"); }, "p.dat", 0, false},
      // Code 0 is a separator like any other control character.
      {"a_nul_byte",
       [](const std::string& d) {
         std::ofstream(d + "/p.dat", std::ios::binary) << std::string(
             "500 500\0"
             "1200 600 75 150 200 100 20 3 40",
             38);
       },
       "p.dat", 0, false},
      {"one_100_mb_line",
       [](const std::string& d) {
         std::ofstream out(d + "/p.dat", std::ios::binary);
         const std::string digits(1 << 20, '7');
         for (int i = 0; i < 100; ++i) out << digits;
       },
       "p.dat", 106, false},
  };
  for (const auto& c : cases) {
    const std::string dir = CaseDirectory(c.name);
    c.make(dir);
    testing_support::ProcessSpec spec{
        {COLONY_BIN, "--headless", "--ticks", "20", "--params", c.path, "--stats", "stats.csv"},
        dir,
        "",
        {},
        {},
        60};
    spec.unprivileged = c.unprivileged;
    const ProcessResult r = RunProcess(spec);
    EXPECT_EQ(r.exit_code, c.code) << c.name << ": " << r.err;
    if (c.code != 0) {
      EXPECT_NE(r.err.find(std::string("parameter file ") + c.path), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("run-time error " + std::to_string(c.code)), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(dir + "/stats.csv")) << c.name;
      EXPECT_FALSE(fs::exists(dir + "/trace.dat")) << c.name;
    } else {
      EXPECT_EQ(ReadStats(dir + "/stats.csv").rows.size(), 20u) << c.name;
    }
  }
}

TEST(ReliabilityParameterFile, ANulByteSeparatesTokens) {
  const std::string dir = CaseDirectory("nul");
  std::ofstream(dir + "/p.dat", std::ios::binary) << std::string(
      "500 500\0"
      "1200 600 75 150 200 100 20 3 40",
      38);
  const ProcessResult r = RunProcess(
      {{COLONY_BIN, "--headless", "--ticks", "1", "--params", "p.dat", "--stats", "s.csv"},
       dir,
       "",
       {},
       {},
       60});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(ReadStats(dir + "/s.csv").notes.at("parameters").find("SlaveLifeSpan=1200"),
            std::string::npos);
}

// SIGINT and SIGTERM end a run at the end of its tick like a key: every output complete and
// renamed into place, the trace file closed, and the conventional exit code. A terminal's
// Ctrl-C goes to the whole process group, where the recorder's ffmpeg must not get it too.
TEST(ReliabilityInterrupt, ASignalEndsTheRunWithEveryOutputWhole) {
  const struct {
    const char* name;
    int signal;
    bool to_group;
    int code;
  } cases[] = {{"sigint", SIGINT, false, 130},
               {"sigterm", SIGTERM, false, 143},
               {"ctrl_c", SIGINT, true, 130}};
  for (const auto& [name, signal, to_group, code] : cases) {
    const std::string dir = CaseDirectory(name);
    testing_support::ProcessSpec spec{
        {COLONYFIX_BIN, "--headless", "--seed", "4", "--ticks", "100000000", "--stats", "s.csv",
         "--snapshot", "end.png", "--record", "film.gif", "--record-every", "20"},
        dir,
        "",
        {},
        {},
        120};
    spec.own_group = true;
    testing_support::RunningProcess p = testing_support::StartProcess(spec);
    // Wait until the run is well under way: its statistics have grown past the header.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::uintmax_t size = 0;
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".s.csv.tmp", 0) == 0) size = e.file_size();
      if (size > 50000 || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(to_group ? -p.pid : p.pid, signal);
    const ProcessResult r = testing_support::WaitProcess(p);
    EXPECT_EQ(r.exit_code, code) << name << ": " << r.err;
    const auto stats = ReadStats(dir + "/s.csv");
    ASSERT_GT(stats.rows.size(), 100u);
    // The summary names as many ticks as the file has rows: the last tick was finished.
    EXPECT_NE(r.err.find(std::to_string(stats.rows.size()) + " ticks"), std::string::npos) << r.err;
    EXPECT_EQ(stats.At(stats.rows.size() - 1, "tick"), static_cast<long long>(stats.rows.size()));
    // Every output tells the interrupted run from one that ran its course.
    const std::string end = signal == SIGINT ? "sigint" : "sigterm";
    EXPECT_EQ(stats.notes.at("end"), end) << name;
    EXPECT_EQ(stats.notes.at("end_tick"), std::to_string(stats.rows.size())) << name;
    std::vector<std::uint8_t> picture;
    std::string error;
    run::Notes text;
    EXPECT_TRUE(run::ReadPng(dir + "/end.png", picture, error, &text)) << error;
    EXPECT_NE(std::find(text.begin(), text.end(), run::Note{"end", end}), text.end()) << name;
    EXPECT_GT(testing_support::ProbeVideo(dir + "/film.gif").frames, 0);
    EXPECT_EQ(fs::file_size(dir + "/trace.dat"), 0u);
    // Nothing half-done is left beside the outputs.
    EXPECT_EQ(testing_support::Names(dir),
              (std::vector<std::string>{"end.png", "film.gif", "s.csv", "trace.dat"}));
  }
}

// A second signal while the first one's outputs are still being finished (here an ffmpeg that
// takes its time to end) ends the process at once, whichever of the two it is: the outputs are
// lost, but no temporary file is left beside them and the old file of a name is as it was.
TEST(ReliabilityInterrupt, ASecondSignalLeavesNoTemporaryFile) {
  for (const auto& [first, second] : {std::pair{SIGINT, SIGINT}, {SIGINT, SIGTERM}}) {
    const std::string name = std::to_string(first) + "_" + std::to_string(second);
    const std::string dir = CaseDirectory(name);
    const std::string tools = CaseDirectory(name + "_tools");
    // Reads the frames to their end, says so, then takes its time.
    const std::string ffmpeg = tools + "/ffmpeg";
    std::ofstream(ffmpeg) << "#!/bin/sh\necho $$ > " << tools << "/pid\ncat >/dev/null\ntouch "
                          << tools << "/eof\nsleep 30\n";
    chmod(ffmpeg.c_str(), 0755);
    std::ofstream(dir + "/s.csv") << "old";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    testing_support::ProcessSpec spec{{COLONYFIX_BIN, "--headless", "--seed", "4", "--ticks",
                                       "100000000", "--stats", "s.csv", "--record", "film.mp4"},
                                      dir,
                                      "",
                                      {"PATH=" + tools + ":" + path},
                                      {},
                                      120};
    spec.own_group = true;
    testing_support::RunningProcess p = testing_support::StartProcess(spec);
    const auto wait_for = [](const std::function<bool()>& done) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return done();
    };
    const std::string suffix = ".tmp-" + std::to_string(p.pid);
    const bool started = wait_for([&] {
      return fs::exists(dir + "/.s.csv" + suffix) && fs::exists(dir + "/.film.mp4" + suffix);
    });
    EXPECT_TRUE(started) << name << ": the run did not start its outputs";
    kill(p.pid, first);
    EXPECT_TRUE(wait_for([&] { return fs::exists(tools + "/eof"); })) << name << ": no end";
    kill(p.pid, second);
    const ProcessResult r = testing_support::WaitProcess(p);
    std::ifstream pid_file(tools + "/pid");
    if (pid_t ffmpeg_pid = 0; pid_file >> ffmpeg_pid) kill(ffmpeg_pid, SIGKILL);
    EXPECT_EQ(r.term_signal, second) << name << ": " << r.err;
    EXPECT_EQ(testing_support::Names(dir), (std::vector<std::string>{"s.csv", "trace.dat"}))
        << name;
    EXPECT_EQ(ReadFile(dir + "/s.csv"), "old") << name;
  }
}

// In an ensemble the runs under way end at their tick and keep their rows; no new run starts.
TEST(ReliabilityInterrupt, AnInterruptedEnsembleEndsItsRunsAndStartsNoMore) {
  const std::string dir = CaseDirectory("ensemble");
  testing_support::RunningProcess p =
      testing_support::StartProcess({{COLONYFIX_BIN, "--headless", "--runs", "40", "--jobs", "4",
                                      "--seed", "1", "--ticks", "100000000", "--stats", "e.csv"},
                                     dir,
                                     "",
                                     {},
                                     {},
                                     120});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  kill(p.pid, SIGTERM);
  const ProcessResult r = testing_support::WaitProcess(p);
  EXPECT_EQ(r.exit_code, 143) << r.err;
  // The header and one row for each of the four runs that were under way, seeds 1 to 4, each
  // told apart from a run that ran its course.
  std::vector<std::string> lines;
  std::istringstream out(testing_support::WithoutNotes(r.out));
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  for (int seed = 1; seed <= 4; ++seed) {
    EXPECT_EQ(lines[seed].rfind(std::to_string(seed) + ",", 0), 0u) << lines[seed];
    EXPECT_NE(lines[seed].find(",sigterm,"), std::string::npos) << lines[seed];
    const auto stats = ReadStats(dir + "/e-" + std::to_string(seed) + ".csv");
    EXPECT_GT(stats.rows.size(), 10u) << seed;
    EXPECT_EQ(stats.notes.at("end"), "sigterm") << seed;
  }
  EXPECT_FALSE(fs::exists(dir + "/e-5.csv"));
  // The table in its file says the same of the ensemble.
  const auto notes = testing_support::ReadNotes(r.out);
  ASSERT_GE(notes.size(), 3u);
  using Note = std::pair<std::string, std::string>;
  EXPECT_EQ(notes[notes.size() - 3], Note("end", "sigterm"));
  EXPECT_EQ(notes[notes.size() - 2], Note("runs_ended", "4"));
}

// A small file system of its own that fills up, for as long as the test runs (root only).
class FullDisk {
 public:
  FullDisk(const std::string& dir, const char* size) : dir_(dir) {
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, size) == 0;
  }
  ~FullDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// A write that fails for want of space: one line, exit 74, and the old file of that name left
// as it was; nothing half-written beside it.
TEST(ReliabilityOutputs, AFullDiskLosesTheOutputNotTheOldFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const struct {
    const char* name;
    const char* flag;
    const char* file;
    const char* size;    // of the file system
    std::size_t filler;  // bytes taken before the run
    int code;            // a lost recording leaves the run's own code
  } cases[] = {{"stats", "--stats", "s.csv", "size=64k", 0, 74},
               {"snapshot", "--snapshot", "end.png", "size=16k", 12 * 1024, 74},
               {"record", "--record", "film.gif", "size=64k", 0, 0}};
  for (const auto& c : cases) {
    const std::string run = CaseDirectory(c.name);
    const std::string disk = run + "/disk";
    fs::create_directory(disk);
    FullDisk full(disk, c.size);
    if (!full.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    std::ofstream(disk + "/" + c.file) << "old";
    if (c.filler > 0) std::ofstream(disk + "/filler") << std::string(c.filler, 'x');
    const ProcessResult r = RunProcess({{COLONYFIX_BIN, "--headless", "--seed", "2", "--ticks",
                                         "3000", c.flag, "disk/" + std::string(c.file)},
                                        run,
                                        "",
                                        {},
                                        {},
                                        300});
    EXPECT_EQ(r.exit_code, c.code) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(std::string("disk/") + c.file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(disk + "/" + c.file), "old") << c.name;
    std::vector<std::string> left = testing_support::Names(disk);
    std::erase(left, std::string("filler"));
    EXPECT_EQ(left, std::vector<std::string>{c.file}) << c.name;
  }
}

// A heap that fills while the colony runs: creations are skipped and counted, breeding waits,
// and the run goes on to its end.
TEST(ReliabilityMemory, AFullHeapSkipsCreationsAndTheRunGoesOn) {
  const char* hunter_heavy = "500 500 1200 2000 75 150 200 100 20 3 40";
  const struct {
    const char* name;
    const char* binary;
    const char* parameters;  // nullptr: the program's own
    int heap_kib;
    int ticks;
    // Whether unguarded creations (hatching, growing up, marks) found no room at all: breeding
    // stops at the guard, so only crowds of hunters marking get there.
    bool skips;
  } cases[] = {
      {"shipped_64k", COLONY_BIN, nullptr, 64, 2000, false},
      {"fixed_64k", COLONYFIX_BIN, nullptr, 64, 2000, false},
      {"hunters_64k", COLONY_BIN, hunter_heavy, 64, 3000, true},
      {"shipped_default", COLONY_BIN, nullptr, 768, 2500, false},
      {"hunters_default", COLONY_BIN, hunter_heavy, 768, 3000, true},
      {"fixed_16m", COLONYFIX_BIN, nullptr, 16384, 4500, false},
  };
  for (const auto& c : cases) {
    const std::string dir = CaseDirectory(c.name);
    std::vector<std::string> args = {c.binary,     "--headless",
                                     "--seed",     "3",
                                     "--ticks",    std::to_string(c.ticks),
                                     "--heap-kib", std::to_string(c.heap_kib),
                                     "--stats",    "s.csv"};
    if (c.parameters != nullptr) {
      std::ofstream(dir + "/p.dat") << c.parameters;
      args.insert(args.end(), {"--params", "p.dat"});
    }
    const ProcessResult r = RunProcess({args, dir, "", {}, {}, 900});
    ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    const auto stats = ReadStats(dir + "/s.csv");
    ASSERT_EQ(stats.rows.size(), static_cast<std::size_t>(c.ticks)) << c.name;
    long long low = 0;
    for (std::size_t i = 0; i < stats.rows.size(); ++i) low += stats.At(i, "low_memory");
    EXPECT_GT(low, 0) << c.name;
    const long long skipped = stats.At(stats.rows.size() - 1, "skipped_creations");
    if (c.skips) {
      EXPECT_GT(skipped, 0) << c.name;
    } else {
      EXPECT_EQ(skipped, 0) << c.name;
    }
  }
}

// A long run stays sound: under the sanitizer build this is the check that nothing in a long
// run overflows, leaks or reads out of bounds.
TEST(ReliabilityLongRun, AHundredThousandTicks) {
  const std::string dir = CaseDirectory("long");
  const ProcessResult r = RunProcess(
      {{COLONYFIX_BIN, "--headless", "--seed", "1", "--ticks", "100000"}, dir, "", {}, {}, 1800});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("colonyfix: 100000 ticks"), std::string::npos) << r.err;
}

}  // namespace
