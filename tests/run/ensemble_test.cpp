// Ensembles in one process: each run's own options and back end, the pool's width, the rows in
// seed order whatever order the runs end in, and how failing runs are told.
#include "run/ensemble.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "common/experiments.h"
#include "platform/halt.h"

namespace {

namespace fs = std::filesystem;

const run::ProgramFacts kInfo{"prog", "Prog", "tick", "seed,ticks"};

struct Output {
  int code;
  std::string out, err;
};

// ProgramMain on "prog" and `args`, its stdout and stderr caught.
Output RunLine(std::vector<const char*> args, const std::function<int(run::RunContext&)>& body,
               const run::ProgramFacts& info = kInfo) {
  args.insert(args.begin(), "prog");
  args.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = run::ProgramMain(static_cast<int>(args.size()) - 1,
                                    const_cast<char**>(args.data()), info, body);
  Output o{code, "", ""};
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

// A body that runs its steps and sets the row the colony would: its seed and steps.
int RowBody(run::RunContext& context) {
  for (long long step = 0; !context.backend().KeyWaiting();) context.CountStep(step);
  context.SetSummary("prog: the summary");
  context.SetSummaryRow(std::to_string(context.seed()) + "," +
                        std::to_string(*context.options().ticks));
  return 0;
}

// The keys of the "# key value" lines of a summary's output, in order.
std::vector<std::string> NoteKeys(const std::string& out) {
  std::vector<std::string> keys;
  for (const auto& note : testing_support::ReadNotes(out)) keys.push_back(note.first);
  return keys;
}

TEST(SeededName, TheSeedGoesBeforeTheExtension) {
  const struct {
    const char* path;
    const char* named;
  } cases[] = {{"e.csv", "e-17.csv"},       {"out/end.png", "out/end-17.png"},
               {"run.mp4", "run-17.mp4"},   {"dir.d/run", "dir.d/run-17"},
               {"a.tar.gz", "a.tar-17.gz"}, {"/abs/x.gif", "/abs/x-17.gif"}};
  for (const auto& c : cases) EXPECT_EQ(run::SeededName(c.path, 17), c.named) << c.path;
}

TEST(Ensemble, EachRunHasItsOwnSeedNamesAndAnInputWithoutKeys) {
  // The ensemble first makes sure the outputs can be made where they are named.
  const std::string dir = testing::TempDir() + "ensemble_names_" + std::to_string(getpid());
  fs::create_directories(dir + "/d");
  const std::string stats = dir + "/d/e.csv", snapshot = dir + "/e.png", record = dir + "/r.gif";
  std::mutex lock;
  std::set<std::string> seen;
  const Output o =
      RunLine({"--headless", "--ticks", "9", "--runs", "4", "--seed", "100", "--stats",
               stats.c_str(), "--snapshot", snapshot.c_str(), "--record", record.c_str()},
              [&](run::RunContext& context) {
                const run::Options& opt = context.options();
                const std::lock_guard<std::mutex> held(lock);
                seen.insert(std::to_string(context.seed()) + " " + opt.stats + " " + opt.snapshot +
                            " " + opt.record + (context.backend().KeyWaiting() ? " key" : "") +
                            (opt.runs || opt.jobs || !opt.summary ? " ensemble" : ""));
                return RowBody(context);
              });
  EXPECT_EQ(o.code, 0);
  std::set<std::string> expected;
  for (const char* seed : {"100", "101", "102", "103"})
    expected.insert(std::string(seed) + " " + dir + "/d/e-" + seed + ".csv " + dir + "/e-" + seed +
                    ".png " + dir + "/r-" + seed + ".gif");
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(testing_support::WithoutWallTimes(o.out),
            "seed,ticks,end,wall_s\n100,9,ticks,W\n101,9,ticks,W\n102,9,ticks,W\n103,9,ticks,W\n");
  EXPECT_EQ(o.err, "");  // no run's stderr summary
  // The check left nothing behind.
  EXPECT_TRUE(fs::is_empty(dir + "/d"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// The lower seeds take longest, so they end last; the rows still come in seed order.
TEST(Ensemble, RowsComeInSeedOrderWhateverOrderTheRunsEndIn) {
  std::mutex lock;
  std::vector<std::uint64_t> ended;
  const Output o =
      RunLine({"--headless", "--ticks", "3", "--runs", "6", "--jobs", "6", "--seed", "1"},
              [&](run::RunContext& context) {
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(40 * (7 - static_cast<int>(context.seed()))));
                {
                  const std::lock_guard<std::mutex> held(lock);
                  ended.push_back(context.seed());
                }
                return RowBody(context);
              });
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(testing_support::WithoutWallTimes(o.out),
            "seed,ticks,end,wall_s\n1,3,ticks,W\n2,3,ticks,W\n3,3,ticks,W\n4,3,ticks,W\n"
            "5,3,ticks,W\n6,3,ticks,W\n");
  EXPECT_NE(ended.front(), 1u);  // they did end out of order
}

// --jobs 8: all eight runs are under way at once, on eight threads; --jobs 2: never more than
// two.
TEST(Ensemble, TheRunsShareAsManyThreadsAsJobsSays) {
  for (const int jobs : {8, 2}) {
    std::mutex lock;
    std::condition_variable arrived;
    int in_flight = 0, most = 0;
    std::set<std::thread::id> threads;
    const std::string jobs_text = std::to_string(jobs);
    const Output o =
        RunLine({"--headless", "--ticks", "3", "--runs", "8", "--jobs", jobs_text.c_str()},
                [&](run::RunContext& context) {
                  std::unique_lock<std::mutex> held(lock);
                  threads.insert(std::this_thread::get_id());
                  most = std::max(most, ++in_flight);
                  arrived.notify_all();
                  // Waits (a while at most) until as many runs as there are jobs are under way.
                  arrived.wait_for(held, std::chrono::seconds(10), [&] { return most >= jobs; });
                  --in_flight;
                  held.unlock();
                  return RowBody(context);
                });
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(most, jobs);
    EXPECT_EQ(static_cast<int>(threads.size()), jobs);
    const std::string table = testing_support::WithoutWallTimes(o.out);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1 + 8);
  }
}

// A failing run has no row and one line naming its seed; the ensemble's code is that of the
// failing run of the lowest seed, even when a higher one fails first.
TEST(Ensemble, FailingRunsAreToldBySeedAndTheLowestSetsTheCode) {
  const Output o =
      RunLine({"--headless", "--ticks", "3", "--runs", "6", "--seed", "10", "--jobs", "6"},
              [&](run::RunContext& context) {
                const std::uint64_t seed = context.seed();
                if (seed == 14) throw platform::Halt(2, "parameter file p.dat");
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (seed == 12) throw platform::Halt(203, "Runtime error 203: heap overflow");
                if (seed == 15) throw platform::Halt(1, "");
                return RowBody(context);
              });
  EXPECT_EQ(o.code, 203);
  EXPECT_EQ(testing_support::WithoutWallTimes(o.out),
            "seed,ticks,end,wall_s\n10,3,ticks,W\n11,3,ticks,W\n13,3,ticks,W\n");
  EXPECT_EQ(o.err,
            "prog: seed 12: Runtime error 203: heap overflow\n"
            "prog: seed 14: parameter file p.dat\n"
            "prog: seed 15: ended with exit code 1\n");
}

// A run that loses its snapshot ends with 74 and has no row; the others keep theirs.
TEST(Ensemble, ALostOutputFailsOnlyItsRun) {
  const fs::path dir = fs::path(testing::TempDir()) / ("ensemble_lost_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "end-2.png");  // a directory where the picture of seed 2 goes
  const std::string picture = (dir / "end.png").string();
  const Output o = RunLine(
      {"--headless", "--ticks", "3", "--runs", "3", "--seed", "1", "--snapshot", picture.c_str()},
      [](run::RunContext& context) {
        context.OpenGraphics(std::make_shared<platform::Screen>(), {});
        return RowBody(context);
      });
  EXPECT_EQ(o.code, 74);
  EXPECT_EQ(testing_support::WithoutWallTimes(o.out),
            "seed,ticks,end,wall_s\n1,3,ticks,W\n3,3,ticks,W\n");
  EXPECT_EQ(
      o.err.rfind("prog: seed 2: cannot write the snapshot " + (dir / "end-2.png").string(), 0), 0u)
      << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_TRUE(fs::exists(dir / "end-1.png"));
  EXPECT_TRUE(fs::exists(dir / "end-3.png"));
  fs::remove_all(dir);
}

TEST(Summary, ASingleRunWritesTheHeaderAndItsRowWhenItEndsWell) {
  const Output good = RunLine({"--headless", "--ticks", "5", "--seed", "7", "--summary"}, RowBody);
  EXPECT_EQ(good.code, 0);
  EXPECT_EQ(testing_support::WithoutWallTimes(good.out), "seed,ticks,end,wall_s\n7,5,ticks,W\n");
  EXPECT_EQ(good.err, "prog: the summary\n");  // the stderr line stays
  const Output failed = RunLine({"--headless", "--ticks", "5", "--summary"},
                                [](run::RunContext&) -> int { throw platform::Halt(2, "bad"); });
  EXPECT_EQ(failed.code, 2);
  EXPECT_EQ(testing_support::WithoutWallTimes(failed.out), "seed,ticks,end,wall_s\n");
  EXPECT_EQ(failed.err, "prog: bad\n");
  // In a file, the table is framed by where the run came from and how it ended.
  const std::vector<std::string> provenance = {
      "program",  "commit",  "modified", "diff_sha256", "binary_sha256",  "build",
      "compiler", "started", "host",     "command",     "ticks_requested"};
  std::vector<std::string> notes = provenance;
  notes.insert(notes.end(), {"end", "end_tick", "wall_s"});
  EXPECT_EQ(NoteKeys(good.out), notes);
  EXPECT_NE(good.out.find("# end ticks\n# end_tick 5\n# wall_s "), std::string::npos) << good.out;
  notes.push_back("exit_code");
  EXPECT_EQ(NoteKeys(failed.out), notes);
  EXPECT_NE(failed.out.find("seed,ticks,end,wall_s\n# end error\n# end_tick 0\n# wall_s "),
            std::string::npos)
      << failed.out;
  EXPECT_NE(failed.out.find("\n# exit_code 2\n"), std::string::npos) << failed.out;
}

// An ensemble's notes: its own provenance before the header, and after the rows how it ended,
// the runs that ended and its wall time.
TEST(Summary, AnEnsembleInAFileSaysWhereItCameFromAndHowItEnded) {
  const Output o = RunLine({"--headless", "--ticks", "4", "--runs", "3", "--seed", "5"}, RowBody);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(NoteKeys(o.out), (std::vector<std::string>{
                                 "program", "commit", "modified", "diff_sha256", "binary_sha256",
                                 "build", "compiler", "started", "host", "command",
                                 "ticks_requested", "end", "runs_ended", "wall_s"}));
  EXPECT_EQ(o.out.rfind("# program prog ", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("# command prog --headless --ticks 4 --runs 3 --seed 5\n# ticks_requested "
                       "4\nseed,ticks,end,wall_s\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("\n5,4,ticks,"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\n7,4,ticks,"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("# end ticks\n# runs_ended 3\n# wall_s "), std::string::npos) << o.out;
}

// A program without summary rows takes neither flag: one line, the usage, 64, nothing run.
TEST(Summary, AProgramWithoutRowsRefusesTheFlags) {
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--headless", "--ticks", "5", "--runs", "2"},
        std::vector<const char*>{"--headless", "--summary"}}) {
    bool ran = false;
    const Output o = RunLine(args,
                             [&](run::RunContext&) {
                               ran = true;
                               return 0;
                             },
                             {"prog", "Prog", "tick", ""});
    EXPECT_EQ(o.code, 64);
    EXPECT_FALSE(ran);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(": not taken by prog\nusage: prog"), std::string::npos) << o.err;
  }
}

// How many runs an ensemble holds at once: as many as it has threads unless the room left, in
// resident memory or in address space, holds fewer; never none.
TEST(EnsembleMemory, AsManyRunsAtOnceAsTheRoomHolds) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const run::RunMemory run{190 * kMiB, 560 * kMiB};
  const struct {
    std::optional<std::uint64_t> resident, address_space;
    std::size_t fit;
  } cases[] = {
      {std::nullopt, std::nullopt, 15},  // nothing bounds it
      {24000 * kMiB, std::nullopt, 15},  // a machine with room for all
      {2000 * kMiB, std::nullopt, 10},   // a batch job's limit
      {std::nullopt, 1536 * kMiB, 2},    // ulimit -v
      {2000 * kMiB, 1536 * kMiB, 2},     // the tighter of the two
      {100 * kMiB, std::nullopt, 1},     // not even one: one at a time all the same
  };
  for (const auto& c : cases)
    EXPECT_EQ(run::RunsThatFit(15, run, {c.resident, c.address_space}), c.fit)
        << (c.resident ? *c.resident / kMiB : 0) << " "
        << (c.address_space ? *c.address_space / kMiB : 0);
  EXPECT_EQ(run::RunsThatFit(4, run, {}), 4u);
}

}  // namespace

namespace {

// The pool alone: results in order whatever order they end in, a stop that leaves the runs not
// yet started out and puts out those that waited for one of them, and the watcher called while
// the runs go on.
TEST(RunInOrder, ResultsComeInOrderAndAStopEndsTheRest) {
  const struct {
    std::size_t runs, threads, stop_after;  // stop once this many have been taken (0: never)
  } cases[] = {{12, 4, 0}, {12, 1, 0}, {0, 3, 0}, {30, 3, 6}};
  for (const auto& c : cases) {
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> stop{false};
    std::vector<std::size_t> put;
    const std::size_t ended = run::RunInOrder<std::size_t>(
        c.runs, c.threads,
        [&](std::size_t i) {
          if (c.stop_after != 0 && taken.fetch_add(1) + 1 >= c.stop_after) stop = true;
          // The later runs end first.
          std::this_thread::sleep_for(std::chrono::milliseconds((c.runs - i) % 4));
          return i * 10;
        },
        [&](std::size_t i, std::size_t& result) {
          EXPECT_EQ(result, i * 10);
          put.push_back(i);
        },
        [&] { return !stop.load(); }, nullptr, [](const std::string&) {});
    EXPECT_EQ(ended, put.size());
    EXPECT_TRUE(std::is_sorted(put.begin(), put.end())) << c.runs << " runs";
    if (c.stop_after == 0) {
      EXPECT_EQ(put.size(), c.runs);
    } else {
      // No run starts once stopped: each thread had at most the one it was on.
      EXPECT_GE(put.size(), c.stop_after);
      EXPECT_LE(put.size(), c.stop_after + c.threads - 1);
    }
  }
}

TEST(RunInOrder, TheCallerWatchesWhileTheRunsGoOn) {
  std::atomic<bool> stop{false};
  std::atomic<int> watched{0};
  std::size_t put = 0;
  run::RunInOrder<int>(
      1000, 2,
      [&](std::size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
      },
      [&](std::size_t, int&) { ++put; }, [&] { return !stop.load(); },
      [&] {
        // A watcher that stops the runs, as a Ctrl-C seen by Python's thread does.
        if (++watched == 2) stop = true;
      },
      [](const std::string&) {});
  EXPECT_GE(watched.load(), 2);
  EXPECT_GT(put, 0u);
  EXPECT_LT(put, 1000u);
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// More runs begun than go at once: whatever the cores, the runs in flight and the slice, every
// run is one thread from its start to its end, no more than `cores` go at once, no more than
// `in_flight` are begun, and the results come in order, all of them.
TEST(RunInOrder, RunsTakingTurnsStayOnTheirThreadAndWithinTheirBounds) {
  const struct {
    std::size_t runs, cores, in_flight;
    long long slice_us;
  } cases[] = {{12, 3, 12, 0}, {12, 3, 6, 0}, {5, 2, 8, 0}, {12, 4, 4, 0}, {30, 3, 9, 200}};
  for (const auto& c : cases) {
    std::mutex lock;
    std::size_t going = 0, most_going = 0, begun = 0, most_begun = 0;
    std::atomic<bool> moved{false};
    std::vector<std::size_t> put;
    const auto count = [&](std::size_t& n, std::size_t& most, int by) {
      const std::lock_guard<std::mutex> held(lock);
      n += by;
      most = std::max(most, n);
    };
    const std::size_t ended = run::RunInOrder<std::size_t>(
        c.runs, run::Slicing{c.cores, c.in_flight, std::chrono::microseconds(c.slice_us)},
        [&](std::size_t i, run::Turn& turn) {
          EXPECT_EQ(turn.index(), i);
          const std::thread::id thread = std::this_thread::get_id();
          count(begun, most_begun, 1);
          count(going, most_going, 1);
          const long long steps = 20 + static_cast<long long>(i * 7 % 30);
          std::uint64_t state = i;
          for (long long step = 1; step <= steps; ++step) {
            state = state * 6364136223846793005u + 1442695040888963407u;  // the run's own work
            count(going, most_going, -1);
            turn.AfterStep(step, steps);
            count(going, most_going, 1);
            if (std::this_thread::get_id() != thread) moved = true;
          }
          count(going, most_going, -1);
          count(begun, most_begun, -1);
          return i;
        },
        [&](std::size_t i, std::size_t& result) {
          EXPECT_EQ(result, i);
          put.push_back(i);
        },
        [] { return true; }, nullptr, [](const std::string&) {});
    const std::string name = std::to_string(c.runs) + " runs, " + std::to_string(c.cores) +
                             " cores, " + std::to_string(c.in_flight) + " in flight";
    EXPECT_EQ(ended, c.runs) << name;
    std::vector<std::size_t> all(c.runs);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(put, all) << name;
    EXPECT_FALSE(moved) << name;
    EXPECT_LE(most_going, c.cores) << name;
    EXPECT_LE(most_begun, std::max(c.in_flight, c.cores)) << name;
  }
}

// What the runs of the pool below did, in the order they did it.
struct Events {
  std::mutex lock;
  std::vector<std::string> said;
  void Say(std::string what) {
    const std::lock_guard<std::mutex> held(lock);
    said.push_back(std::move(what));
  }
  std::size_t At(const std::string& what) {
    const std::lock_guard<std::mutex> held(lock);
    return static_cast<std::size_t>(std::find(said.begin(), said.end(), what) - said.begin());
  }
};

// Until the last run is taken the runs go one after the other, each to its end, as they did
// before runs took turns; once it is, a run that has had its slice gives its core to a run
// that has not begun, and goes on when its turn comes again.
TEST(RunInOrder, OnlyTheTailTakesTurns) {
  Events events;
  // One core, two runs in flight, three runs: while the third is not taken, the first run to
  // begin runs to its end and never waits.
  std::atomic<int> first_waits{-1}, begun{0};
  run::RunInOrder<int>(
      3, run::Slicing{1, 2, std::chrono::microseconds(0)},
      [&](std::size_t i, run::Turn& turn) {
        const bool first = begun++ == 0;
        events.Say(first ? "begin" : "begin " + std::to_string(i));
        int waits = 0;
        for (long long step = 1; step <= 200; ++step)
          if (turn.AfterStep(step, 200) > Clock::duration::zero()) ++waits;
        if (first) first_waits = waits;
        events.Say(first ? "end" : "end " + std::to_string(i));
        return 0;
      },
      [](std::size_t, int&) {}, [] { return true; }, nullptr, [](const std::string&) {});
  EXPECT_EQ(first_waits.load(), 0);
  EXPECT_EQ(events.said.size(), 6u);
  EXPECT_EQ(events.At("begin"), 0u);
  EXPECT_EQ(events.At("end"), 1u);  // nothing else began meanwhile

  // One core, both runs in flight: the first to begin steps until its core has gone to the
  // other, which runs meanwhile; then it goes on to its end.
  Events tail;
  std::atomic<long long> waited_ns{0};
  run::RunInOrder<int>(
      2, run::Slicing{1, 2, std::chrono::microseconds(0)},
      [&, tail_begun = std::make_shared<std::atomic<int>>(0)](std::size_t, run::Turn& turn) {
        const bool first = (*tail_begun)++ == 0;
        tail.Say(first ? "begin" : "other begins");
        if (first) {
          // As long as the other thread takes to come; a run still gives up its core only
          // after a step.
          for (long long step = 1; waited_ns.load() == 0; ++step) {
            const Clock::duration waited = turn.AfterStep(step, 1000000);
            waited_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count();
          }
        }
        tail.Say(first ? "end" : "other ends");
        return 0;
      },
      [](std::size_t, int&) {}, [] { return true; }, nullptr, [](const std::string&) {});
  EXPECT_GT(waited_ns.load(), 0);
  EXPECT_EQ(tail.said, (std::vector<std::string>{"begin", "other begins", "other ends", "end"}));
}

// A stop while runs wait for their turn: those waiting for their first never begin, those
// waiting for their next get it and end at their step, and what ended is put out.
TEST(RunInOrder, AStopWhileRunsWaitEndsThoseBegunAndBeginsNoMore) {
  std::atomic<bool> stop{false};
  std::atomic<int> begun{0}, ended_after_stop{0};
  const std::size_t put = run::RunInOrder<int>(
      3, run::Slicing{1, 3, std::chrono::microseconds(0)},
      [&](std::size_t, run::Turn& turn) {
        if (++begun == 2) {
          // The second to begin: the first gave its core up for it and waits for its next turn.
          stop = true;
          return 0;
        }
        for (long long step = 1; !stop.load(); ++step) turn.AfterStep(step, 1000000);
        ++ended_after_stop;
        return 0;
      },
      [](std::size_t, int&) {}, [&] { return !stop.load(); }, nullptr, [](const std::string&) {});
  EXPECT_EQ(begun.load(), 2);
  EXPECT_EQ(ended_after_stop.load(), 1);
  EXPECT_EQ(put, 2u);
}

// How many runs an ensemble may have begun: as many as half the room holds beside their
// threads, up to `most`; never fewer than go at once, and no more than that without a need to
// count.
TEST(EnsembleMemory, AsManyRunsBegunAsTheRoomHolds) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const run::RunMemory run{10 * kMiB, 20 * kMiB};
  const struct {
    std::size_t cores, most;
    run::RunMemory need;
    std::optional<std::uint64_t> resident, address_space;
    std::size_t begun;
  } cases[] = {
      {15, 60, run, std::nullopt, std::nullopt, 60},  // nothing bounds it
      {15, 60, run, 800 * kMiB, std::nullopt, 40},    // half the memory left
      {15, 60, run, 200 * kMiB, std::nullopt, 15},    // less than the cores'
      {4, 60, {}, 50 * kMiB, std::nullopt, 4},        // nothing to count
      {4, 3, run, std::nullopt, std::nullopt, 4},     // fewer runs than cores
  };
  for (const auto& c : cases)
    EXPECT_EQ(run::InFlightThatFit(c.cores, c.most, c.need, {c.resident, c.address_space}), c.begun)
        << c.cores << " " << c.most << " " << (c.resident ? *c.resident / kMiB : 0);
  // Each begun run's thread reserves its stack and arena in address space.
  EXPECT_LT(run::InFlightThatFit(2, 60, run, {std::nullopt, 60 * 100 * kMiB}), 60u);
}

}  // namespace
