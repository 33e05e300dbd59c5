/*
 * Turns command lines into a run::CommandLine, which carries options and an error text, and checks
 * both without starting a run. Most tests hand their flags to Parse, which puts a program name in
 * front and calls run::ParseCommandLine without naming any rules. An accepted line leaves the
 * error empty; for a refused one, most checks search the error for a piece of text, so the wording
 * around it may change. The last test gives the parser rules of its own and holds its refusals
 * against the text of run::Usage.
 */
#include "run/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Takes the vector by value, so the insertion below leaves a table row's own args as they were.
// The pointer array is gone on return, and no null pointer ends it, so the parser has to stop at
// the count.
run::CommandLine Parse(std::vector<const char*> args) {
  // Fills the program's slot, argv[0]; without it the first flag would stand there. Parse({}) thus
  // passes a count of 1, not 0.
  args.insert(args.begin(), "prog");
  return run::ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, NoArgumentsMeansTheProgramsOwnBehaviour) {
  const auto r = Parse({});
  EXPECT_TRUE(r.error.empty());
  EXPECT_FALSE(r.options.headless);
  // An optional tests false when the flag was not given, which keeps a missing seed apart from a
  // seed of 0.
  EXPECT_FALSE(r.options.seed);
  EXPECT_FALSE(r.options.ticks);
  // File names have no such optional: an empty string means the flag was not given, and
  // "--snapshot=" is refused in the table of bad lines.
  EXPECT_TRUE(r.options.snapshot.empty());
}

TEST(CommandLine, AllFlagsInBothSpellings) {
  const auto r = Parse({"--headless", "--seed", "18446744073709551615", "--ticks=20000",
                        "--snapshot", "out.png", "--version"});
  // ASSERT, not EXPECT: the lines below dereference optionals, which is undefined when a refused
  // line left them empty.
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.options.headless);
  // The largest unsigned 64-bit number, 2^64 - 1, is still taken. One more, ending in 616, is
  // refused as too large.
  EXPECT_EQ(*r.options.seed, 18446744073709551615ull);
  EXPECT_EQ(*r.options.ticks, 20000);
  EXPECT_EQ(r.options.snapshot, "out.png");
  EXPECT_TRUE(r.options.version);
  EXPECT_TRUE(Parse({"--help"}).options.help);
}

TEST(CommandLine, ExperimentFlags) {
  const auto r = Parse({"--stats", "run.csv", "--params=p.dat", "--heap-kib", "65536", "--record",
                        "film.MP4", "--record-every=3"});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.options.stats, "run.csv");
  EXPECT_EQ(r.options.params, "p.dat");
  // The top of the range, while 65537 is refused. The plain line further down takes the bottom, 1,
  // and 0 is refused.
  EXPECT_EQ(*r.options.heap_kib, 65536u);
  // The extension is accepted in capitals and the name keeps its case.
  EXPECT_EQ(r.options.record, "film.MP4");
  EXPECT_EQ(r.options.record_every, 3);
  const auto plain = Parse({"--record", "a.gif", "--heap-kib", "1"});
  // Without its flag record_every holds a default rather than being empty, so it is read without a
  // dereference.
  EXPECT_EQ(plain.options.record_every, run::kDefaultRecordEvery);
  EXPECT_EQ(*plain.options.heap_kib, 1u);
  EXPECT_FALSE(Parse({}).options.heap_kib);
}

TEST(CommandLine, EnsembleFlags) {
  // The highest seed that eight runs can start from: they use consecutive seeds, so the last gets
  // ...608 + 7 = ...615, the 64-bit maximum. In the bad lines, ...614 with three runs would need
  // ...616 and is refused.
  const auto r = Parse({"--headless", "--ticks", "50", "--runs", "8", "--jobs=3", "--summary",
                        "--seed", "18446744073709551608"});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(*r.options.runs, 8);
  EXPECT_EQ(*r.options.jobs, 3u);
  EXPECT_TRUE(r.options.summary);
  const auto plain = Parse({"--headless", "--ticks", "50", "--runs", "1000000"});
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  // Left empty when --jobs is not given, so whoever starts the runs can tell that no width was
  // asked for.
  EXPECT_FALSE(plain.options.jobs);
  EXPECT_FALSE(plain.options.summary);
  EXPECT_FALSE(Parse({}).options.runs);
}

TEST(CommandLine, BadLinesNameTheFlag) {
  // A row's second member is text the refusal must contain. A bare flag name checks just which
  // flag is blamed; a longer text also fixes the reason, as where two flags exclude each other or
  // one needs another.
  const struct {
    std::vector<const char*> args;
    const char* names;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--seed"}, "--seed"},
      {{"--seed", "-1"}, "--seed"},
      {{"--seed", "12x"}, "--seed"},
      {{"--ticks", "0"}, "--ticks"},
      {{"--ticks", "ten"}, "--ticks"},
      {{"--ticks="}, "--ticks"},
      {{"--snapshot="}, "--snapshot"},
      {{"--headless=yes"}, "--headless"},
      {{"plain"}, "plain"},
      {{"--heap-kib", "0"}, "--heap-kib"},
      {{"--heap-kib", "65537"}, "--heap-kib"},
      {{"--heap-kib", "-1"}, "--heap-kib"},
      {{"--heap-kib", "4k"}, "--heap-kib"},
      {{"--stats="}, "--stats"},
      {{"--params"}, "--params"},
      {{"--record", "film.avi"}, ".mp4"},
      {{"--record", ".gif"}, "--record"},
      {{"--record", "a.gif", "--record-every", "0"}, "--record-every"},
      {{"--record-every", "5"}, "only with --record"},
      {{"--runs", "0"}, "--runs"},
      {{"--runs", "1000001"}, "--runs"},
      {{"--runs", "-2"}, "--runs"},
      {{"--runs"}, "--runs"},
      {{"--jobs", "abc"}, "--jobs"},
      {{"--jobs", "0"}, "--jobs"},
      {{"--jobs", "1025"}, "--jobs"},
      {{"--summary=1"}, "--summary"},
      {{"--headless", "--ticks", "5", "--jobs", "2"}, "--jobs: only with --runs"},
      {{"--ticks", "5", "--runs", "2"}, "--runs: only with --headless"},
      {{"--headless", "--runs", "2"}, "--runs: only with --ticks"},
      {{"--summary", "--ticks", "5"}, "--summary: only with --headless"},
      {{"--headless", "--ticks", "5", "--runs", "3", "--seed", "18446744073709551614"},
       "would pass 18446744073709551615"},
      {{"--seed", "1", "--seed", "2"}, "--seed: given twice"},
      {{"--help", "-h"}, "--help: given twice"},
      {{"--ticks", "9223372036854775808"}, "--ticks: too large, at most 9223372036854775807"},
      {{"--seed", "18446744073709551616"}, "--seed: too large, at most 18446744073709551615"},
      {{"--checkpoint="}, "--checkpoint: empty file name"},
      {{"--checkpoint-every", "10"}, "--checkpoint-every: only with --checkpoint"},
      {{"--checkpoint", "c", "--checkpoint-every", "0"}, "--checkpoint-every"},
      {{"--checkpoint-if-stopped="}, "--checkpoint-if-stopped: empty file name"},
      {{"--checkpoint", "a", "--checkpoint-if-stopped", "b"},
       "--checkpoint-if-stopped: not with --checkpoint"},
      {{"--checkpoint-if-stopped", "c", "--checkpoint", "c"},
       "--checkpoint-if-stopped: not with --checkpoint"},
      {{"--resume", "c", "--seed", "3"}, "--seed: not with --resume"},
      {{"--resume", "c", "--params", "p.dat"}, "--params: not with --resume"},
      {{"--resume", "c", "--heap-kib", "4096"}, "--heap-kib: not with --resume"},
      {{"--headless", "--ticks", "5", "--runs", "2", "--resume", "c"}, "--resume: not with --runs"},
      {{"--speed", "0"}, "--speed"},
      {{"--speed", "1000001"}, "--speed"},
      {{"--speed"}, "--speed: missing value"},
      {{"--controls=1"}, "--controls: takes no value"},
      {{"--paused"}, "--paused: only with --controls"},
      {{"--headless", "--ticks", "5", "--runs", "2", "--controls"}, "--controls: not with --runs"},
      {{"--headless", "--ticks", "5", "--runs", "2", "--speed", "9"}, "--speed: not with --runs"},
      {{"--headless", "--ticks", "5", "--runs", "2", "--inspect", "1,1"},
       "--inspect: not with --runs"},
      {{"--headless", "--summary", "--inspect", "1,1"}, "--inspect: not with --summary"},
  };
  for (const auto& c : cases) {
    const auto r = Parse(c.args);
    // A line wrongly accepted fails here too: its error is empty, and a search for non-empty text
    // in it gives npos.
    EXPECT_NE(r.error.find(c.names), std::string::npos) << c.names << ": " << r.error;
  }
}

// Found by fuzzing: a refusal quotes what was typed, and a line end in it made it two lines.
TEST(CommandLine, ARefusalIsOneLineWhateverWasTyped) {
  const struct {
    std::vector<const char*> args;
    const char* shown;
  } cases[] = {{{"\nh"}, "unknown option: \\x0ah"},
               {{"--seed", "1\n2"}, "1\\x0a2"},
               {{"--record", "a\tb.avi"}, "a\\x09b.avi"},
               {{"--heap-kib", "x\ny"}, "x\\x0ay"}};
  for (const auto& c : cases) {
    const auto r = Parse(c.args);
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    // The doubled backslash in the table stands for one, so a typed line feed, byte 10, must show
    // as the four characters \x0a, and a tab, byte 9, as \x09.
    EXPECT_NE(r.error.find(c.shown), std::string::npos) << r.error;
  }
  // What is taken is kept as typed: only refusals escape it.
  EXPECT_EQ(Parse({"--stats", "a\tb.csv"}).options.stats, "a\tb.csv");
}

TEST(CommandLine, CheckpointFlags) {
  const auto r = Parse({"--checkpoint", "c.ckpt", "--checkpoint-every=500"});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.options.checkpoint, "c.ckpt");
  EXPECT_EQ(*r.options.checkpoint_every, 500);
  // A run may go on from a checkpoint and replace it, as a requeued batch job does.
  const auto resumed = Parse({"--resume", "c.ckpt", "--checkpoint", "c.ckpt", "--ticks", "9"});
  ASSERT_TRUE(resumed.error.empty()) << resumed.error;
  EXPECT_EQ(resumed.options.resume, "c.ckpt");
  EXPECT_FALSE(r.options.checkpoint_if_stopped);
  // Only when stopped: the same file, the periodic ones as they are.
  const auto stopped = Parse({"--checkpoint-if-stopped", "c.ckpt", "--checkpoint-every", "50"});
  ASSERT_TRUE(stopped.error.empty()) << stopped.error;
  // Both checkpoint flags store their file name in this one field, and checkpoint_if_stopped tells
  // them apart. Giving both is therefore refused, even with the same name.
  EXPECT_EQ(stopped.options.checkpoint, "c.ckpt");
  EXPECT_TRUE(stopped.options.checkpoint_if_stopped);
  // The interval needs a checkpoint file, and either flag supplies one.
  EXPECT_EQ(*stopped.options.checkpoint_every, 50);
}

TEST(CommandLine, WatchFlags) {
  const auto r = Parse({"--speed", "20", "--controls", "--paused", "--inspect=639,479"});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(*r.options.speed, 20);
  EXPECT_TRUE(r.options.controls);
  EXPECT_TRUE(r.options.paused);
  // The corner of the accepted range: x = 640 or y = 480 is refused below. The parentheses keep
  // the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(*r.options.inspect, (run::Point{639, 479}));
  // Headless, the keys come from standard input.
  EXPECT_TRUE(Parse({"--headless", "--controls", "--inspect", "0,0"}).error.empty());
  const auto plain = Parse({});
  EXPECT_FALSE(plain.options.speed || plain.options.controls || plain.options.paused ||
               plain.options.inspect);
  // Every malformed point gets the same refusal, naming the screen's bounds.
  for (const char* point :
       {"640,0", "0,480", "-1,3", "-0,3", "+1,3", "3", "3,", ",3", "1,2,3", "a,b", "1 ,2"}) {
    // Compares the whole text, unlike the searches above. "-0,3" and "+1,3" are refused for their
    // sign, though their numbers would be in range.
    EXPECT_EQ(Parse({"--inspect", point}).error,
              std::string("--inspect: not a point X,Y with X from 0 to 639 and Y from 0 to 479: ") +
                  point);
  }
}

// The table is the one list of flags: the usage names each flag a program takes, once, with
// what its --ticks counts, and the parser refuses each flag it does not take.
TEST(CommandLine, OneTableDrivesUsageAndRefusal) {
  const std::pair<run::Flag, std::string_view> reasons[] = {
      {run::Flag::kStats, "it keeps no per-tick counts"}};
  // Rules for a program that takes every flag but two. One of these has a reason listed and the
  // other has none, so refusals with and without a reason both occur.
  const run::CommandLineRules forage{
      "forage", "pass", run::FlagSet::AllBut({run::Flag::kStats, run::Flag::kRuns}), reasons};
  const std::string u = run::Usage(forage);
  std::size_t lines = 0;
  for (const run::FlagSpec& f : run::Flags()) {
    // The line break and indent tie the match to the start of a usage line, and the space after
    // the name keeps --checkpoint from matching the line of --checkpoint-every.
    const std::string line = "\n  " + std::string(f.name) + " ";
    const bool taken = f.flag != run::Flag::kStats && f.flag != run::Flag::kRuns;
    EXPECT_EQ(u.find(line) != std::string::npos, taken) << f.name;
    lines += taken;
    std::vector<const char*> args = {"forage", f.name.data()};
    // A flag that needs a value gets one, so that a missing value cannot be what the parser
    // complains about.
    if (!f.value.empty()) args.push_back("1");
    const auto r = run::ParseCommandLine(static_cast<int>(args.size()), args.data(), forage);
    // The result of a taken flag is not checked, since alone it may be refused for another reason,
    // as --paused is without --controls.
    if (taken) continue;
    // Searching backwards from position 0 can match just at the start, so the refusal must begin
    // with the flag's name.
    EXPECT_EQ(r.error.rfind(std::string(f.name) + ": not taken by forage", 0), 0u) << r.error;
  }
  EXPECT_NE(u.find("after pass N"), std::string::npos) << u;
  // One line a flag after the synopsis.
  std::size_t flag_lines = 0;
  for (std::size_t at = u.find("\n  --"); at != std::string::npos; at = u.find("\n  --", at + 1))
    ++flag_lines;
  // The loop above showed that each taken flag has a line; equal counts also rule out a flag
  // listed twice or a line for something else.
  EXPECT_EQ(flag_lines, lines) << u;
  const char* stats[] = {"forage", "--stats", "a.csv"};
  // The listed reason follows in brackets, and the value "a.csv" plays no part in the message.
  EXPECT_EQ(run::ParseCommandLine(3, stats, forage).error,
            "--stats: not taken by forage (it keeps no per-tick counts)");
}

}  // namespace
