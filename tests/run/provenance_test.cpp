// What every output says of its run: the command line as a shell takes it back, the time, the
// reasons a run ends and the notes of its end.
#include "run/provenance.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "common/process.h"

namespace {

// A shell given the quoted line must see each argument as it was, whatever it holds.
TEST(ShellCommand, AShellTakesBackEveryArgument) {
  const std::vector<std::vector<std::string>> lines = {
      {"colony", "--headless", "--seed", "2", "--stats", "out/run-2.csv"},
      {"colony", "--stats", "my run.csv", "--params", "it's.dat"},
      {"colony", "--record", "$HOME/`x`.gif", "--snapshot", "a\"b\\c;*?[]{}~!&|<>()#"},
      {"colony", "", "--params", "line\nbreak", "r\xc3\xa9sum\xc3\xa9.dat", "--x=y,z+@%:"},
  };
  for (const auto& args : lines) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    const std::string command = run::ShellCommand(static_cast<int>(argv.size()), argv.data());
    testing_support::ProcessSpec spec;
    spec.argv = {"/bin/sh", "-c", "set -- " + command + "; printf '%s\\0' \"$@\""};
    spec.cwd = testing::TempDir();
    const auto r = testing_support::RunProcess(spec);
    ASSERT_EQ(r.exit_code, 0) << command << ": " << r.err;
    std::string expected;
    for (const std::string& a : args) expected += a + '\0';
    EXPECT_EQ(r.out, expected) << command;
  }
  const char* plain[] = {"colony", "--seed", "2", "--stats", "dir/run.csv", "--x=1,2"};
  EXPECT_EQ(run::ShellCommand(6, plain), "colony --seed 2 --stats dir/run.csv --x=1,2");
}

TEST(Provenance, TimesAreUtcInIso8601) {
  EXPECT_EQ(run::UtcTime(std::chrono::system_clock::from_time_t(0)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(run::UtcTime(std::chrono::system_clock::from_time_t(1700000000)),
            "2023-11-14T22:13:20Z");
}

TEST(Provenance, NotesStayOnOneLine) {
  EXPECT_EQ(run::CommentLines({{"command", "a\nb\rc\x7f"}, {"empty", ""}}),
            "# command a\\x0ab\\x0dc\\x7f\n# empty \n");
}

TEST(Provenance, OriginsNameTheBuildAndWhatWasAsked) {
  const run::Origin origin = run::Origin::Now("colony", "colony --ticks 9", 9);
  const run::Notes notes = origin.ToNotes();
  std::vector<std::string> keys;
  for (const run::Note& n : notes) keys.push_back(n.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"program", "commit", "build", "compiler", "started",
                                            "host", "command", "ticks_requested"}));
  EXPECT_EQ(notes.back().value, "9");
  EXPECT_EQ(run::Origin::Now("colony", "colony", std::nullopt).ToNotes().back().value, "none");
}

// Which ending wins when more than one is true: a halt's code, then the limit reached, then a
// signal, then the window; a key otherwise.
TEST(Provenance, ReasonsOfEveryEnding) {
  const struct {
    bool halted;
    int code;
    bool limit;
    int signal;
    bool window;
    const char* end;
  } cases[] = {
      {false, 0, true, 0, false, "ticks"},         {false, 0, false, 0, false, "key"},
      {false, 0, false, 0, true, "window"},        {false, 0, false, SIGINT, false, "sigint"},
      {false, 0, false, SIGTERM, true, "sigterm"}, {false, 0, true, SIGTERM, false, "ticks"},
      {true, 203, false, 0, false, "heap"},        {true, 1, false, SIGINT, false, "error"},
      {true, 64, true, 0, false, "error"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run::EndName(run::ReasonOf(c.halted, c.code, c.limit, c.signal, c.window)), c.end)
        << c.end << " " << c.code;
}

TEST(Provenance, AHaltedRunsEndSaysItsCode) {
  const run::Notes ran = {{"end", "ticks"}, {"end_tick", "20000"}, {"wall_s", "5.933"}};
  EXPECT_EQ((run::RunEnd{run::EndReason::kTicks, 20000, 5.9325, 0}.ToNotes()), ran);
  const run::Notes halted = {
      {"end", "heap"}, {"end_tick", "0"}, {"wall_s", "0.000"}, {"exit_code", "203"}};
  EXPECT_EQ((run::RunEnd{run::EndReason::kHeap, 0, 0.0004, 203}.ToNotes()), halted);
}

}  // namespace
