// The colony programs under bad files, interrupts and exhausted memory, as a user meets them:
// each has one defined outcome with its exit code, none hangs, and what was written is whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "common/experiments.h"
#include "common/process.h"
#include "run/png.h"

namespace {

// The lines of a table written out, without the "#" notes that say where it came from.
long TableLines(const std::string& text) {
  std::stringstream in(text);
  long n = 0;
  for (std::string line; std::getline(in, line);) n += !line.starts_with("#");
  return n;
}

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

// Waits up to 60 s for `done`; whether it came.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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

// SIGINT, SIGTERM, SIGHUP (a dropped ssh session) and SIGQUIT end a run at the end of its tick
// like a key: every output complete and renamed into place, the trace file closed, and the
// conventional exit code. A terminal's Ctrl-C goes to the whole process group, where the
// recorder's ffmpeg must not get it too.
TEST(ReliabilityInterrupt, ASignalEndsTheRunWithEveryOutputWhole) {
  const struct {
    const char* name;
    int signal;
    bool to_group;
    int code;
  } cases[] = {{"sigint", SIGINT, false, 130},   {"sigterm", SIGTERM, false, 143},
               {"ctrl_c", SIGINT, true, 130},    {"sighup", SIGHUP, false, 129},
               {"sigquit", SIGQUIT, false, 131}, {"hangup_to_group", SIGHUP, true, 129}};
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
// lost, but no temporary file is left beside them and the old file of a name is as it was, also
// where the path is far longer than the 1 KiB the handler once kept.
TEST(ReliabilityInterrupt, ASecondSignalLeavesNoTemporaryFile) {
  const struct {
    int first, second;
    bool deep;
  } cases[] = {{SIGINT, SIGINT, false}, {SIGINT, SIGTERM, false}, {SIGTERM, SIGHUP, true}};
  for (const auto& [first, second, deep] : cases) {
    const std::string name = std::to_string(first) + "_" + std::to_string(second);
    const std::string dir = CaseDirectory(name);
    const std::string tools = CaseDirectory(name + "_tools");
    // Reads the frames to their end, says so, then takes its time.
    const std::string ffmpeg = tools + "/ffmpeg";
    std::ofstream(ffmpeg) << "#!/bin/sh\necho $$ > " << tools << "/pid\ncat >/dev/null\ntouch "
                          << tools << "/eof\nsleep 30\n";
    chmod(ffmpeg.c_str(), 0755);
    // About 2,000 bytes of directories below the run's own.
    std::string stats = "s.csv";
    if (deep) {
      std::string sub;
      for (int i = 0; i < 10; ++i) sub += std::string(i == 0 ? "" : "/") + std::string(200, 'd');
      fs::create_directories(dir + "/" + sub);
      stats = sub + "/s.csv";
    }
    std::ofstream(dir + "/" + stats) << "old";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    testing_support::ProcessSpec spec{{COLONYFIX_BIN, "--headless", "--seed", "4", "--ticks",
                                       "100000000", "--stats", stats, "--record", "film.mp4"},
                                      dir,
                                      "",
                                      {"PATH=" + tools + ":" + path},
                                      {},
                                      120};
    spec.own_group = true;
    testing_support::RunningProcess p = testing_support::StartProcess(spec);
    const std::string suffix = ".tmp-" + std::to_string(p.pid);
    const fs::path stats_path(dir + "/" + stats);
    const std::string stats_temporary =
        (stats_path.parent_path() / ("." + stats_path.filename().string() + suffix)).string();
    const bool started = WaitFor(
        [&] { return fs::exists(stats_temporary) && fs::exists(dir + "/.film.mp4" + suffix); });
    EXPECT_TRUE(started) << name << ": the run did not start its outputs";
    kill(p.pid, first);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(tools + "/eof"); })) << name << ": no end";
    kill(p.pid, second);
    const ProcessResult r = testing_support::WaitProcess(p);
    std::ifstream pid_file(tools + "/pid");
    pid_t ffmpeg_pid = 0;
    pid_file >> ffmpeg_pid;
    EXPECT_EQ(r.term_signal, second) << name << ": " << r.err;
    // The process ended the ffmpeg it had started on its way out.
    EXPECT_TRUE(WaitFor([&] {
      return ffmpeg_pid > 0 && !testing_support::ProcessAlive(ffmpeg_pid);
    })) << name;
    if (ffmpeg_pid > 0) kill(ffmpeg_pid, SIGKILL);
    EXPECT_EQ(testing_support::TemporaryFiles(dir), std::vector<std::string>{}) << name;
    EXPECT_EQ(ReadFile(dir + "/" + stats), "old") << name;
  }
}

// More outputs under way than the handler's table once had places (256), and the runs making
// new ones (their checkpoints) while the second signal sweeps: every temporary file is gone.
// The second signal comes 2 ms after the first (all runs are still finishing) and 30 ms after.
// Under a sanitizer, whose threads and allocations cost far more (the thread sanitizer takes
// a lock of its own for every large one), 24 runs. The thread sanitizer's preset leaves it out:
// it defers a signal to the thread's next call it intercepts, and on a loaded machine about one
// run in ten lost both (the handler never ran, the kernel had none pending, the runs went on).
TEST(ReliabilityInterrupt, ASecondSignalLeavesNoTemporaryFileInALargeEnsemble) {
  const std::string runs = testing_support::kUnderSanitizer ? "24" : "300";
  for (int gap_ms : {2, 30}) {
    const std::string dir = CaseDirectory("gap_" + std::to_string(gap_ms));
    testing_support::RunningProcess p = testing_support::StartProcess(
        {{COLONYFIX_BIN, "--headless", "--runs", runs, "--jobs", runs, "--seed", "1", "--ticks",
          "100000000", "--stats", "e.csv", "--checkpoint", "c.ck", "--checkpoint-every", "3"},
         dir,
         "",
         {},
         {},
         120});
    // Every run under way: each has its statistics file's temporary beside its checkpoints'.
    const auto statistics_under_way = [&] {
      std::size_t n = 0;
      for (const std::string& f : testing_support::TemporaryFiles(dir))
        n += fs::path(f).filename().string().rfind(".e-", 0) == 0;
      return n;
    };
    const bool started = WaitFor([&] { return statistics_under_way() >= std::stoul(runs); });
    EXPECT_TRUE(started) << gap_ms << ": " << statistics_under_way();
    kill(p.pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    kill(p.pid, SIGTERM);
    const ProcessResult r = testing_support::WaitProcess(p);
    // Two signals that are both pending before either is taken are one (a loaded machine may
    // not run the program within 2 ms): then the run ends as on one, every output whole.
    EXPECT_TRUE(r.term_signal == SIGTERM || r.exit_code == 143)
        << gap_ms << ": exit " << r.exit_code << " " << r.err;
    const std::vector<std::string> left = testing_support::TemporaryFiles(dir);
    EXPECT_EQ(left.size(), 0u) << gap_ms << ": " << (left.empty() ? "" : left.front());
  }
}

// Two signals just after the recording has started, before ffmpeg has opened its output: the
// video's temporary file, which ffmpeg writes through the file it was handed, never comes back
// once the dying run has removed it. Each turn signals at another moment (0 to 9 ms after the
// file appears); the test waits for every ffmpeg to end before it looks.
TEST(ReliabilityInterrupt, TwoSignalsAtTheStartOfARecordingLeaveNoVideoBehind) {
  const std::string tools = CaseDirectory("tools");
  const std::string ffmpeg = tools + "/ffmpeg";
  std::ofstream(ffmpeg) << "#!/bin/sh\necho $$ >> " << tools
                        << "/pids\nexec /usr/bin/ffmpeg \"$@\"\n";
  chmod(ffmpeg.c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::vector<std::string> left;
  for (int turn = 0; turn < 10; ++turn) {
    const std::string dir = CaseDirectory("turn_" + std::to_string(turn));
    testing_support::RunningProcess p =
        testing_support::StartProcess({{COLONYFIX_BIN, "--headless", "--seed", "1", "--ticks",
                                        "100000000", "--record", "film.mp4"},
                                       dir,
                                       "",
                                       {"PATH=" + tools + ":" + path},
                                       {},
                                       60});
    const std::string temporary = dir + "/.film.mp4.tmp-" + std::to_string(p.pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(temporary) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(turn));
    kill(p.pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(p.pid, SIGTERM);
    testing_support::WaitProcess(p);
    std::ifstream pids(tools + "/pids");
    for (pid_t pid; pids >> pid;)
      EXPECT_TRUE(WaitFor([&] { return !testing_support::ProcessAlive(pid); })) << pid;
    for (const std::string& name : testing_support::Names(dir))
      if (name != "trace.dat" && name != "film.mp4") left.push_back(name);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

// A signal at any moment of the start: the program either has not yet begun (the system's
// loader, before any code of the program runs, ends it by the signal's default action with
// nothing made) or ends as at any later moment, with every output whole. Every millisecond from
// 0 to 24 after the start, and a few later ones for a program that starts slowly (under a
// sanitizer).
TEST(ReliabilityInterrupt, ASignalAtAnyMomentOfTheStartLeavesNothingHalfMade) {
  std::vector<int> moments;
  for (int ms = 0; ms < 25; ++ms) moments.push_back(ms);
  for (int ms : {50, 100, 200, 400}) moments.push_back(ms);
  int handled = 0;
  for (int ms : moments) {
    const std::string dir = CaseDirectory("at_" + std::to_string(ms));
    testing_support::RunningProcess p =
        testing_support::StartProcess({{COLONYFIX_BIN, "--headless", "--seed", "1", "--ticks",
                                        "100000000", "--stats", "s.csv", "--snapshot", "end.png"},
                                       dir,
                                       "",
                                       {},
                                       {},
                                       60});
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(p.pid, SIGTERM);
    const ProcessResult r = testing_support::WaitProcess(p);
    if (r.term_signal == SIGTERM) {
      EXPECT_EQ(testing_support::Names(dir), std::vector<std::string>{}) << ms << " ms";
      continue;
    }
    ++handled;
    EXPECT_EQ(r.exit_code, 143) << ms << " ms: " << r.err;
    EXPECT_EQ(testing_support::Names(dir),
              (std::vector<std::string>{"end.png", "s.csv", "trace.dat"}))
        << ms << " ms: " << r.err;
  }
  // Past the loader every signal is the program's.
  EXPECT_GT(handled, 0);
}

// An ffmpeg that stops reading (here one that never reads) would hold the run in a pipe write
// for ever, and with it the first SIGTERM. The run waits 10 s for it, then ends it, drops the
// video with one line and keeps its own result; a SIGTERM while it waits ends the run as ever.
TEST(ReliabilityInterrupt, AStalledRecorderIsEndedAndTheRunKeepsItsResult) {
  const struct {
    const char* name;
    const char* ticks;
    bool interrupt;
    int code;
  } cases[] = {{"to_the_end", "300", false, 0}, {"interrupted", "100000000", true, 143}};
  struct Started {
    testing_support::RunningProcess process;
    std::string dir, tools;
  };
  std::vector<Started> started;
  // Both at once: each waits out the stall.
  for (const auto& c : cases) {
    const std::string dir = CaseDirectory(c.name),
                      tools = CaseDirectory(std::string(c.name) + "_tools");
    std::ofstream(tools + "/ffmpeg")
        << "#!/bin/sh\necho $$ > " << tools << "/pid\nexec sleep 600\n";
    chmod((tools + "/ffmpeg").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    started.push_back({testing_support::StartProcess(
                           {{COLONYFIX_BIN, "--headless", "--seed", "2", "--ticks", c.ticks,
                             "--record", "film.mp4", "--record-every", "1", "--stats", "s.csv"},
                            dir,
                            "",
                            {"PATH=" + tools + ":" + path},
                            {},
                            90}),
                       dir, tools});
  }
  for (std::size_t i = 0; i < started.size(); ++i) {
    const auto& c = cases[i];
    Started& s = started[i];
    if (c.interrupt) {
      // Once the stall has begun: ffmpeg is there and the run is in its first frames.
      EXPECT_TRUE(WaitFor([&] { return fs::exists(s.tools + "/pid"); }));
      std::this_thread::sleep_for(std::chrono::seconds(1));
      kill(s.process.pid, SIGTERM);
    }
    const ProcessResult r = testing_support::WaitProcess(s.process);
    EXPECT_EQ(r.exit_code, c.code) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("the recording film.mp4 was not kept: ffmpeg took no frame data for 10 s"),
              std::string::npos)
        << c.name << ": " << r.err;
    const auto stats = ReadStats(s.dir + "/s.csv");
    EXPECT_EQ(stats.At(stats.rows.size() - 1, "tick"), static_cast<long long>(stats.rows.size()))
        << c.name;
    if (!c.interrupt) {
      EXPECT_EQ(stats.rows.size(), 300u);
    }
    EXPECT_EQ(testing_support::Names(s.dir), (std::vector<std::string>{"s.csv", "trace.dat"}))
        << c.name;
    std::ifstream pid_file(s.tools + "/pid");
    pid_t ffmpeg_pid = 0;
    pid_file >> ffmpeg_pid;
    EXPECT_GT(ffmpeg_pid, 0) << c.name;
    EXPECT_FALSE(ffmpeg_pid > 0 && testing_support::ProcessAlive(ffmpeg_pid)) << c.name;
    if (ffmpeg_pid > 0) kill(ffmpeg_pid, SIGKILL);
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
  // The signal comes once the four first runs are under way (their statistics files begun) and
  // have made some ticks: a start-up slowed by load or a sanitizer must not leave none started.
  const auto begun = [&] {
    for (int seed = 1; seed <= 4; ++seed) {
      const std::string temporary =
          dir + "/.e-" + std::to_string(seed) + ".csv.tmp-" + std::to_string(p.pid);
      if (!fs::exists(temporary)) return false;
    }
    return true;
  };
  for (int tries = 0; tries < 600 && !begun(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(begun()) << "the first four runs never began";
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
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

// Runs `args` in `dir` with its standard output read as `head -1` reads it: the first line,
// then the reader is gone. That line and how the program ended.
std::pair<std::string, ProcessResult> FirstLineThenGone(const std::string& dir,
                                                        std::vector<std::string> args) {
  const std::string fifo = dir + "/out.fifo";
  EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Opened first, so that the program's open for writing finds its reader.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(reader, 0);
  testing_support::ProcessSpec spec{std::move(args), dir, "", {}, {}, 120};
  spec.stdout_path = fifo;
  testing_support::RunningProcess p = testing_support::StartProcess(spec);
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    char c;
    if (read(reader, &c, 1) == 1)
      got += c;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(reader);
  ProcessResult r = testing_support::WaitProcess(p);
  fs::remove(fifo);
  return {got, r};
}

// Standard output closed by its reader (`--summary | head -1`): the ensemble stops as on an
// interrupt, every output of the runs under way is finished, and it ends with 141 and one line
// instead of dying by SIGPIPE with its temporary files left.
TEST(ReliabilityOutputs, AReaderThatGoesAwayStopsTheEnsemble) {
  const std::string dir = CaseDirectory("head");
  const auto [got, r] =
      FirstLineThenGone(dir, {COLONYFIX_BIN, "--headless", "--runs", "40", "--jobs", "4", "--seed",
                              "1", "--ticks", "3000", "--stats", "e.csv"});
  EXPECT_EQ(got.rfind("seed,ticks,", 0), 0u) << got;
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, 141) << r.err;
  EXPECT_NE(r.err.find("colonyfix: cannot write standard output: Broken pipe"), std::string::npos)
      << r.err;
  EXPECT_EQ(testing_support::TemporaryFiles(dir), std::vector<std::string>{});
  // The runs stopped: some whole statistics files, not forty.
  int files = 0;
  for (int seed = 1; seed <= 40; ++seed) {
    const std::string stats = dir + "/e-" + std::to_string(seed) + ".csv";
    if (!fs::exists(stats)) continue;
    ++files;
    const auto table = ReadStats(stats);
    ASSERT_FALSE(table.rows.empty()) << seed;
    EXPECT_EQ(table.At(table.rows.size() - 1, "tick"), static_cast<long long>(table.rows.size()));
  }
  EXPECT_GT(files, 0);
  EXPECT_LT(files, 40);
}

// A single run's header and row go out in one write, so that a reader of the first line
// (`| head -1`, as scripts take the header) has them before it goes: the run ends with 0.
TEST(ReliabilityOutputs, ASingleRunsSummaryReachesAReaderOfOneLine) {
  const std::string dir = CaseDirectory("header");
  const auto [got, r] = FirstLineThenGone(
      dir, {COLONYFIX_BIN, "--headless", "--summary", "--seed", "1", "--ticks", "20"});
  EXPECT_EQ(got.rfind("seed,ticks,", 0), 0u) << got;
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A standard output that takes nothing (/dev/full, a full disk): one line and exit 74, not a
// silent 0 with the rows lost.
TEST(ReliabilityOutputs, AStandardOutputThatCannotBeWrittenIsExit74) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"single", {COLONYFIX_BIN, "--headless", "--seed", "1", "--ticks", "50", "--summary"}},
      {"ensemble",
       {COLONYFIX_BIN, "--headless", "--runs", "8", "--jobs", "2", "--ticks", "50", "--stats",
        "e.csv"}},
      {"help", {COLONYFIX_BIN, "--help"}},
  };
  for (const auto& c : cases) {
    const std::string dir = CaseDirectory(c.name);
    testing_support::ProcessSpec spec{c.args, dir, "", {}, {}, 60};
    spec.stdout_path = "/dev/full";
    const ProcessResult r = RunProcess(spec);
    EXPECT_EQ(r.exit_code, 74) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("cannot write standard output: No space left on device"),
              std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_EQ(testing_support::TemporaryFiles(dir), std::vector<std::string>{}) << c.name;
  }
}

// An output named by a link, a device or a FIFO is written where it leads: a link stays a link
// (its target gets the file, renamed into place beside it), a device or FIFO is written
// straight through and stays what it is, and so do the names of open files (/dev/fd/1).
TEST(ReliabilityOutputs, ALinkADeviceOrAFifoIsWrittenWhereItLeads) {
  const std::string dir = CaseDirectory("kinds");
  fs::create_directory(dir + "/sub");
  fs::create_symlink("sub/real.csv", dir + "/link.csv");
  fs::create_symlink("sub/real.png", dir + "/link.png");
  fs::create_symlink("nowhere.ck", dir + "/dangling.ck");
  fs::create_symlink("sub/real.gif", dir + "/link.gif");
  std::ofstream(dir + "/sub/real.csv") << "old";
  const ProcessResult links = RunProcess(
      {{COLONYFIX_BIN, "--headless", "--seed", "1", "--ticks", "30", "--stats", "link.csv",
        "--snapshot", "link.png", "--checkpoint", "dangling.ck", "--record", "link.gif"},
       dir,
       "",
       {},
       {},
       120});
  ASSERT_EQ(links.exit_code, 0) << links.err;
  for (const char* link : {"link.csv", "link.png", "dangling.ck", "link.gif"})
    EXPECT_TRUE(fs::is_symlink(dir + "/" + link)) << link;
  EXPECT_EQ(ReadStats(dir + "/sub/real.csv").rows.size(), 30u);
  std::vector<std::uint8_t> picture;
  std::string error;
  EXPECT_TRUE(run::ReadPng(dir + "/sub/real.png", picture, error)) << error;
  EXPECT_GT(testing_support::ProbeVideo(dir + "/sub/real.gif").frames, 0);
  EXPECT_TRUE(fs::is_regular_file(dir + "/nowhere.ck"));
  EXPECT_EQ(testing_support::TemporaryFiles(dir), std::vector<std::string>{});

  // A FIFO with its reader: the statistics arrive there, and the FIFO is still one.
  const std::string fifo = dir + "/stats.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  testing_support::RunningProcess p = testing_support::StartProcess(
      {{COLONYFIX_BIN, "--headless", "--seed", "1", "--ticks", "30", "--stats", "stats.fifo"},
       dir,
       "",
       {},
       {},
       60});
  std::string through;
  bool writer_seen = false;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < deadline;) {
    char chunk[4096];
    const ssize_t n = read(reader, chunk, sizeof chunk);
    if (n > 0) {
      through.append(chunk, static_cast<std::size_t>(n));
      writer_seen = true;
    } else if (n == 0 && writer_seen) {
      break;  // the writer closed it
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  close(reader);
  const ProcessResult fifo_run = testing_support::WaitProcess(p);
  EXPECT_EQ(fifo_run.exit_code, 0) << fifo_run.err;
  EXPECT_EQ(TableLines(through), 30 + 1) << through;
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

  // The name of the open standard output: written straight into it.
  const ProcessResult out = RunProcess(
      {{COLONYFIX_BIN, "--headless", "--seed", "1", "--ticks", "30", "--stats", "/dev/fd/1"},
       dir,
       "",
       {},
       {},
       60});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(TableLines(out.out), 30 + 1) << out.out;

  // A device of its own (as root): it stays a device.
  if (geteuid() == 0) {
    ASSERT_EQ(mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const ProcessResult device = RunProcess(
        {{COLONYFIX_BIN, "--headless", "--ticks", "30", "--stats", "null", "--snapshot", "null"},
         dir,
         "",
         {},
         {},
         60});
    EXPECT_EQ(device.exit_code, 0) << device.err;
    EXPECT_EQ(fs::status(dir + "/null").type(), fs::file_type::character);
  }
  EXPECT_EQ(testing_support::TemporaryFiles(dir), std::vector<std::string>{});
}

// Names as long as a directory entry may be (255 bytes): the temporary names beside them are
// shortened to fit, and every output is made.
TEST(ReliabilityOutputs, TheLongestFileNamesAreWritten) {
  const std::string dir = CaseDirectory("long_names");
  const std::string stem(250, 'n');
  const ProcessResult r = RunProcess(
      {{COLONYFIX_BIN, "--headless", "--seed", "1", "--ticks", "30", "--stats", stem + ".csv",
        "--snapshot", stem + ".png", "--checkpoint", stem + ".ck", "--record", stem + ".gif"},
       dir,
       "",
       {},
       {},
       120});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(testing_support::Names(dir),
            (std::vector<std::string>{stem + ".ck", stem + ".csv", stem + ".gif", stem + ".png",
                                      "trace.dat"}));
  EXPECT_EQ(ReadStats(dir + "/" + stem + ".csv").rows.size(), 30u);
}

// An ffmpeg that ends well without writing a byte: the empty video is not kept, one line says
// so, and the run keeps its own 0.
TEST(ReliabilityOutputs, AnEmptyVideoIsNotKept) {
  const std::string dir = CaseDirectory("run"), tools = CaseDirectory("tools");
  std::ofstream(tools + "/ffmpeg") << "#!/bin/sh\ncat >/dev/null\nexit 0\n";
  chmod((tools + "/ffmpeg").c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const ProcessResult r = RunProcess(
      {{COLONYFIX_BIN, "--headless", "--ticks", "30", "--record", "film.mp4", "--stats", "s.csv"},
       dir,
       "",
       {"PATH=" + tools + ":" + path},
       {},
       60});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("the recording film.mp4 was not kept: ffmpeg ended well but wrote nothing"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(testing_support::Names(dir), (std::vector<std::string>{"s.csv", "trace.dat"}));
}

// A trace.dat that is no file of the run's own: a FIFO, which a plain open would wait on for
// ever, a link, which would truncate what it names, or a device. Each is the trace file that
// cannot be created (access denied, 5), at once, with nothing else touched.
TEST(ReliabilityInputs, ATraceFileThatIsNoFileOfItsOwnIsRefused) {
  const struct {
    const char* name;
    void (*make)(const std::string& dir);
  } cases[] = {
      {"fifo",
       [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/trace.dat").c_str(), 0644), 0); }},
      {"link",
       [](const std::string& d) {
         std::ofstream(d + "/precious.txt") << "keep";
         fs::create_symlink("precious.txt", d + "/trace.dat");
       }},
      {"dangling_link",
       [](const std::string& d) { fs::create_symlink("made.txt", d + "/trace.dat"); }},
      {"device", [](const std::string& d) { fs::create_symlink("/dev/null", d + "/trace.dat"); }},
  };
  for (const auto& c : cases) {
    const std::string dir = CaseDirectory(c.name);
    c.make(dir);
    const std::vector<std::string> before = testing_support::Names(dir);
    const ProcessResult r = RunProcess(
        {{COLONYFIX_BIN, "--headless", "--ticks", "10", "--stats", "s.csv"}, dir, "", {}, {}, 30});
    EXPECT_EQ(r.exit_code, 5) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("trace file trace.dat: access denied (run-time error 5)"),
              std::string::npos)
        << c.name << ": " << r.err;
    // The statistics are kept as far as they got, as after every failure at the start.
    std::vector<std::string> after = testing_support::Names(dir);
    std::erase(after, std::string("s.csv"));
    EXPECT_EQ(after, before) << c.name;
    if (fs::exists(dir + "/precious.txt")) {
      EXPECT_EQ(ReadFile(dir + "/precious.txt"), "keep");
    }
  }
}

// The trace file is one of the run's files: a flag that names it, as an input or an output, is
// refused as two outputs of one file are (64), before the trace file empties it.
TEST(ReliabilityInputs, AFlagThatNamesTheTraceFileIsRefused) {
  const std::string params = "500 500 1200 2000 75 150 200 100 20 3 40\n";
  const struct {
    const char* name;
    const char* bin;
    std::vector<std::string> flags;
    const char* says;
  } cases[] = {
      {"params", COLONY_BIN, {"--params", "trace.dat"}, "--params and the trace file"},
      {"params_by_another_name",
       COLONY_BIN,
       {"--params", "./sub/../trace.dat"},
       "--params and the trace file"},
      {"stats", COLONYFIX_BIN, {"--stats", "trace.dat"}, "--stats and the trace file"},
      {"snapshot", COLONYFIX_BIN, {"--snapshot", "trace.dat"}, "--snapshot and the trace file"},
  };
  for (const auto& c : cases) {
    const std::string dir = CaseDirectory(c.name);
    fs::create_directory(dir + "/sub");
    std::ofstream(dir + "/trace.dat") << params;
    std::vector<std::string> args = {c.bin, "--headless", "--ticks", "5"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProcessResult r = RunProcess({args, dir, "", {}, {}, 30});
    EXPECT_EQ(r.exit_code, 64) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(ReadFile(dir + "/trace.dat"), params) << c.name;
  }
}

// Eleven values and then 4 GiB of NULs (a sparse file, which takes no room): only the eleven are
// read, at once and within a small memory limit, with the values of the file's start.
TEST(ReliabilityInputs, NothingAfterTheEleventhTokenIsRead) {
  const std::string dir = CaseDirectory("blanks");
  {
    std::ofstream(dir + "/p.dat") << "500 500 1200 2000 75 150 200 100 20 3 40 ";
    ASSERT_EQ(truncate((dir + "/p.dat").c_str(), off_t{4} << 30), 0);
  }
  testing_support::ProcessSpec spec{
      {COLONY_BIN, "--headless", "--ticks", "5", "--params", "p.dat", "--stats", "s.csv"},
      dir,
      "",
      {},
      {},
      30};
  if (!testing_support::kUnderSanitizer) spec.address_space = std::uint64_t{512} << 20;
  const ProcessResult r = RunProcess(spec);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(ReadStats(dir + "/s.csv").notes.at("parameters").find("HunterLifeSpan=2000"),
            std::string::npos);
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
               {"record", "--record", "film.gif", "size=64k", 0, 0},
               // The run reached its end: only the file to go on from is lost.
               {"checkpoint", "--checkpoint", "run.ck", "size=64k", 0, 0}};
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

// A checkpoint that cannot be written: at the run's end alone, the run keeps its row and exit 0
// and says it in one line; a periodic one is said as it fails, once, and again at the end, and
// a run that could write none of them ends with 74. A run that reaches its ticks asks for none
// with --checkpoint-if-stopped, and the periodic ones it lost leave its row and exit 0.
TEST(ReliabilityOutputs, ACheckpointThatCannotBeWrittenIsSaidAndOnlyTheEndsKeepsTheCode) {
  const std::string lost =
      "colonyfix: cannot write the checkpoint /dev/full: No space left on device";
  const struct {
    const char* name;
    std::vector<std::string> flags;
    int code;
    std::vector<std::string> lines;  // on stderr, in order, after the summary's
    const char* flag = "--checkpoint";
  } cases[] = {
      {"at_the_end", {}, 0, {lost}},
      {"every_two",
       {"--checkpoint-every", "2"},
       74,
       {lost + " (after tick 2; the run goes on)", lost}},
      {"if_stopped", {}, 0, {}, "--checkpoint-if-stopped"},
      {"if_stopped_every_two",
       {"--checkpoint-every", "2"},
       0,
       {lost + " (after tick 2; the run goes on)", lost},
       "--checkpoint-if-stopped"},
  };
  for (const auto& c : cases) {
    const std::string dir = CaseDirectory(c.name);
    std::vector<std::string> args = {COLONYFIX_BIN, "--headless", "--seed", "3",        "--ticks",
                                     "5",           "--summary",  c.flag,   "/dev/full"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProcessResult r = RunProcess({args, dir, "", {}, {}, 60});
    EXPECT_EQ(r.exit_code, c.code) << c.name << ": " << r.err;
    // The row is there when the code is 0.
    EXPECT_EQ(TableLines(r.out), c.code == 0 ? 2 : 1) << c.name << ": " << r.out;
    std::vector<std::string> lines;
    std::stringstream err(r.err);
    for (std::string line; std::getline(err, line);)
      if (!line.starts_with("colonyfix: 5 ticks")) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.name << ": " << r.err;
  }
}

// forage stopped at its prompt has no population to go on with: with --checkpoint it writes
// none (an old one stays), says so in one line and ends with the signal's code; a checkpoint of
// no population would resume with no ants and never ask.
TEST(ReliabilityInterrupt, ForageStoppedAtItsPromptWritesNoCheckpoint) {
  const std::string dir = CaseDirectory("forage_prompt");
  const std::string fifo = dir + "/keys";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Held open for writing, so that the prompt waits for a line that never comes.
  const int keys = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(keys, 0);
  std::ofstream(dir + "/f.ck") << "old";
  testing_support::ProcessSpec spec{
      {FORAGE_BIN, "--headless", "--ticks", "50", "--checkpoint", "f.ck"}, dir, "", {}, {}, 30};
  spec.stdin_path = fifo;
  testing_support::RunningProcess p = testing_support::StartProcess(spec);
  // At the prompt: polling its standard input (system call 7).
  const bool waiting = WaitFor(
      [&] { return ReadFile("/proc/" + std::to_string(p.pid) + "/syscall").starts_with("7 "); });
  kill(p.pid, SIGTERM);
  const ProcessResult r = testing_support::WaitProcess(p);
  close(keys);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(r.exit_code, 143) << r.err;
  EXPECT_EQ(r.err,
            "forage: stopped at the population prompt: no checkpoint is written, as no population "
            "was given\n");
  EXPECT_EQ(ReadFile(dir + "/f.ck"), "old");
}

// An ensemble under a low limit on open files: the soft limit is raised toward the hard one, and
// where that is not enough fewer runs go at once, said in one line; no run is lost.
TEST(ReliabilityOutputs, AnEnsembleRunsAsManyAtOnceAsTheOpenFileLimitHolds) {
  const struct {
    const char* name;
    const char* limits;  // as the shell sets them
    bool fewer;          // said to run fewer at once
  } cases[] = {
      {"hard_limit_low", "ulimit -n 24", true},
      {"soft_limit_low", "ulimit -Sn 24; ulimit -Hn 4096", false},
  };
  for (const auto& c : cases) {
    const std::string dir = CaseDirectory(c.name);
    const std::string command = std::string(c.limits) + "; exec " + COLONYFIX_BIN +
                                " --headless --runs 40 --jobs 16 --ticks 20 --stats s.csv"
                                " --checkpoint c.ck --snapshot p.png";
    const ProcessResult r = RunProcess({{"/bin/sh", "-c", command}, dir, "", {}, {}, 120});
    EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    EXPECT_EQ(TableLines(r.out), 41) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find("seed"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find("16 runs at once would hold about ") != std::string::npos, c.fewer)
        << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.fewer ? 1 : 0) << r.err;
  }
}

// A run the machine has not the memory for (a 64 MiB heap under a limit below what it takes):
// one line that names the heap and what the run takes, exit 71, nothing half-made; an ensemble
// of such runs says it once a run and ends with 71.
TEST(ReliabilityMemory, ARunTheMachineHasNoMemoryForIsOneLine) {
  if (testing_support::kUnderSanitizer)
    GTEST_SKIP() << "the sanitizers reserve more than the limit";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::uint64_t limit_mib;  // a colony run takes about 550 MiB, forage's about 130 MiB
    int lines;
  } cases[] = {
      {"colony",
       {COLONYFIX_BIN, "--headless", "--ticks", "5", "--heap-kib", "65536", "--stats", "s.csv",
        "--snapshot", "end.png", "--record", "film.gif"},
       256,
       1},
      {"forage",
       {FORAGE_BIN, "--headless", "--ticks", "5", "--heap-kib", "65536", "--snapshot", "end.png"},
       96,
       1},
      {"ensemble",
       {COLONYFIX_BIN, "--headless", "--runs", "3", "--jobs", "1", "--ticks", "5", "--heap-kib",
        "65536", "--stats", "e.csv"},
       256,
       3},
  };
  for (const auto& c : cases) {
    const std::string dir = CaseDirectory(c.name);
    testing_support::ProcessSpec spec{c.args, dir, "30\n", {}, {}, 60};
    spec.address_space = c.limit_mib << 20;
    const ProcessResult r = RunProcess(spec);
    EXPECT_EQ(r.exit_code, 71) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("not enough memory for the run: a heap of 65536 KiB takes about "),
              std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_EQ(testing_support::TemporaryFiles(dir), std::vector<std::string>{}) << c.name;
  }
}

// An ensemble whose runs would not all fit at once (six 64 MiB heaps, each reserving about half
// a GiB of address space, under a limit of 1.5 GiB): it says so before it starts, runs as many
// at once as fit, and every run ends well.
TEST(ReliabilityMemory, AnEnsembleRunsAsManyAtOnceAsFit) {
  if (testing_support::kUnderSanitizer)
    GTEST_SKIP() << "the sanitizers reserve more than the limit";
  const std::string dir = CaseDirectory("fit");
  testing_support::ProcessSpec spec{{COLONYFIX_BIN, "--headless", "--runs", "6", "--jobs", "6",
                                     "--seed", "1", "--ticks", "3", "--heap-kib", "65536"},
                                    dir,
                                    "",
                                    {},
                                    {},
                                    120};
  spec.address_space = std::uint64_t{1536} << 20;
  const ProcessResult r = RunProcess(spec);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("^colonyfix: 6 runs at once would take about [0-9.]+ GiB of address "
                        "space and [0-9.]+ (G|M)iB is left: [12] at once\n$")))
      << r.err;
  EXPECT_EQ(TableLines(r.out), 7) << r.out;
}

// An ensemble the system gives fewer threads than it asks for (a user's limit on processes):
// one line, and the runs go on on the threads there are.
TEST(ReliabilityMemory, AnEnsembleGoesOnWithTheThreadsItGets) {
  if (geteuid() != 0) GTEST_SKIP() << "the limit is tried as the user nobody, which needs root";
  const std::string dir = CaseDirectory("threads");
  testing_support::ProcessSpec spec{
      {COLONYFIX_BIN, "--headless", "--runs", "8", "--jobs", "8", "--seed", "1", "--ticks", "20"},
      dir,
      "",
      {},
      {},
      120};
  spec.unprivileged = true;
  spec.processes = 4;  // the program and three threads, when nobody runs nothing else
  const ProcessResult r = RunProcess(spec);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("^colonyfix: [0-3] of 8 threads could be started \\(Resource temporarily "
                        "unavailable\\): [1-3] at once\n$")))
      << r.err;
  EXPECT_EQ(TableLines(r.out), 9) << r.out;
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
