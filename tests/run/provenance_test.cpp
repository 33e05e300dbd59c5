// What every output says of its run: the command line as a shell takes it back, the time, the
// reasons a run ends and the notes of its end.
#include "run/provenance.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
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

// The standard's test vectors: empty, one block, two blocks, and lengths about the padding's
// edge (55 and 56 bytes need one and two blocks of padding), checked against a file's hash.
TEST(Provenance, Sha256OfKnownTextsAndOfAFile) {
  EXPECT_EQ(run::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(run::Sha256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(run::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(run::Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(run::Sha256Hex(std::string(55, 'x')),
            "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072");
  EXPECT_EQ(run::Sha256Hex(std::string(56, 'x')),
            "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e");
  EXPECT_EQ(run::Sha256Hex(std::string(64, 'x')),
            "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c");
  const std::string path = ::testing::TempDir() + "/sha256_file";
  for (const std::size_t size : {55u, 56u, 64u, 200000u}) {
    const std::string text(size, 'x');
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    EXPECT_EQ(run::FileSha256(path), run::Sha256Hex(text)) << size;
  }
  std::remove(path.c_str());
  EXPECT_EQ(run::FileSha256(path), "unknown");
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
  EXPECT_EQ(keys, (std::vector<std::string>{"program", "commit", "modified", "diff_sha256",
                                            "binary_sha256", "build", "compiler", "started", "host",
                                            "command", "ticks_requested"}));
  // The binary's hash is the file's, 64 hex digits (a test binary has one as a program does).
  EXPECT_EQ(notes[4].value, run::FileSha256("/proc/self/exe"));
  EXPECT_EQ(notes[4].value.size(), 64u);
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
