// The built colony program run as a user runs it: exit codes, the trace file, the console, the
// final picture. COLONY_BIN finds the shipped parameter file; TESTDRIVE_BIN is the same program
// with drive C: at "drive_c" under its working directory, so each test lays out its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "common/process.h"
#include "platform/screen.h"
#include "run/png.h"
#include "support/fields.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::ProcessResult;
using testing_support::RunProcess;

using testing_support::TestName;

// The binary goes in front of a by-value copy of the arguments, so the caller's list is unchanged
// and the program's path becomes the first word of the command. Text given as input is what the
// run finds waiting as typed keys.
ProcessResult RunColony(const char* binary, const std::string& dir, std::vector<std::string> args,
                        const std::string& input = "") {
  args.insert(args.begin(), binary);
  return RunProcess({args, dir, input, {}, {}, 300});
}

// The directories come first because an ofstream does not make them and would fail without a word.
// The stream is a temporary, closed at the end of its statement, so the file is complete before
// any program is started.
void WriteParameters(const std::string& dir, const std::string& text) {
  fs::create_directories(dir + "/drive_c/apps/msoffice/access");
  std::ofstream(dir + "/drive_c/apps/msoffice/access/antdata.dat") << text;
}

// The codes tell how far the lookup got: 3 with no directories, 2 with directories but no file,
// 106 for text that is no number, whether it is the fifth value (word) or the eleventh (12x).
// 70000 is past the 16-bit range and still counts as readable, so that run ends with 0.
TEST(ColonyProgram, ParameterFileFailuresEndItBeforeTheTraceFileIsMade) {
  const struct {
    const char* layout;  // "": nothing; "dirs": the directories only; else file contents
    int code;
  } cases[] = {{"", 3},
               {"dirs", 2},
               {"300 200 500 400 word", 106},
               {"1 2 3 4 5 6 7 8 9 10 12x", 106},
               {"1 2 3 4 5 6 7 8 9 10 70000", 0}};
  for (const auto& c : cases) {
    const std::string dir = FreshDirectory(TestName());
    const std::string layout = c.layout;
    // This name has to be tested before the non-empty case, or the word itself would be written as
    // the parameter file.
    if (layout == "dirs")
      fs::create_directories(dir + "/drive_c/apps/msoffice/access");
    else if (!layout.empty())
      WriteParameters(dir, layout);
    const auto r = RunColony(TESTDRIVE_BIN, dir, {"--headless", "--ticks", "1"});
    EXPECT_EQ(r.exit_code, c.code) << layout;
    // The trace file exists exactly when the run succeeded, which holds only while the parameters
    // are read before that file is created.
    EXPECT_EQ(fs::exists(dir + "/trace.dat"), c.code == 0) << layout;
    EXPECT_EQ(r.out, "") << layout;
    if (c.code != 0) {
      EXPECT_NE(r.err.find("antdata.dat"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(std::to_string(c.code)), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
}

// No drive_c is laid out, so this fails with 3 like the empty case above. The old text must
// survive: opening the trace file for writing any earlier would already have emptied it.
TEST(ColonyProgram, AMissingFileLeavesAnOldTraceFileAlone) {
  const std::string dir = FreshDirectory(TestName());
  std::ofstream(dir + "/trace.dat") << "old";
  const auto r = RunColony(TESTDRIVE_BIN, dir, {"--headless", "--ticks", "1"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(testing_support::ReadFile(dir + "/trace.dat"), "old");
}

TEST(ColonyProgram, ANormalRunLeavesAnEmptyTraceFile) {
  const std::string dir = FreshDirectory(TestName());
  std::ofstream(dir + "/trace.dat") << "old contents";
  const auto r = RunColony(COLONY_BIN, dir, {"--headless", "--seed", "4", "--ticks", "30"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // An assertion, because file_size throws when the file is missing.
  ASSERT_TRUE(fs::exists(dir + "/trace.dat"));
  EXPECT_EQ(fs::file_size(dir + "/trace.dat"), 0u);
  EXPECT_EQ(r.out, "");
}

TEST(ColonyProgram, ATraceFileThatCannotBeCreatedEndsTheRunWithItsErrorNumber) {
  const std::string dir = FreshDirectory(TestName());
  fs::create_directory(dir + "/trace.dat");  // a directory in the way: access denied
  const auto r =
      RunColony(COLONY_BIN, dir, {"--headless", "--ticks", "1", "--snapshot", "end.png"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_NE(r.err.find("trace.dat"), std::string::npos) << r.err;
  // The missing picture shows that the run stopped before its final snapshot.
  EXPECT_FALSE(fs::exists(dir + "/end.png"));
}

// The day field after the last tick shows the day that tick saw.
bool DayFieldShows(const std::vector<std::uint8_t>& picture, std::int16_t day) {
  // The number is drawn on a blank screen and the whole field is compared, background included, so
  // digits left over from another day fail too. The picture holds one byte per pixel in rows of
  // 640: (530, 82) is byte 82 * 640 + 530 = 53010.
  platform::Screen expected;
  support::DrawNumber(expected, 530, 82, day);
  for (int y = 82; y <= 92; ++y)
    for (int x = 530; x <= 630; ++x)
      if (picture[static_cast<std::size_t>(y * 640 + x)] != expected.GetPixel(x, y)) return false;
  return true;
}

// There is no --ticks here, so the waiting key is what ends the run, and it does so after one
// tick, not before the first.
TEST(ColonyProgram, AKeyWaitingAtStartRunsExactlyOneTick) {
  const std::string dir = FreshDirectory(TestName());
  const auto r =
      RunColony(COLONY_BIN, dir, {"--headless", "--seed", "4", "--snapshot", "end.png"}, "x");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The colon and space keep a count such as 11 or 21 from matching.
  EXPECT_NE(r.err.find(": 1 ticks"), std::string::npos) << r.err;
  std::vector<std::uint8_t> picture;
  std::string error;
  ASSERT_TRUE(run::ReadPng(dir + "/end.png", picture, error)) << error;
  EXPECT_TRUE(DayFieldShows(picture, 1));
  // The counter-check: the comparison can tell one day from the next.
  EXPECT_FALSE(DayFieldShows(picture, 2));
  // One tick drew the first graph points and the first year line at x 20, nothing at x 21.
  EXPECT_EQ(picture[383 * 640 + 20], 12);
  EXPECT_EQ(picture[383 * 640 + 21], 0);
}

// The spec is built by hand because RunColony leaves the list that names the display variables
// empty. The message is expected on stdout, with stderr empty, and the trace file is already there
// when graphics fail.
TEST(ColonyProgram, WithoutADisplayItPrintsThreeLinesAndExits1) {
  const std::string dir = FreshDirectory(TestName());
  testing_support::ProcessSpec spec{{COLONY_BIN}, dir, "", {}, {"DISPLAY", "WAYLAND_DISPLAY"}, 60};
  const auto r = RunProcess(spec);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(testing_support::IsGraphicsFailureMessage(r.out)) << r.out;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(fs::exists(dir + "/trace.dat"));
  EXPECT_EQ(fs::file_size(dir + "/trace.dat"), 0u);
}

TEST(ColonyProgram, ABadCommandLineIsExit64WithUsageAndCreatesNothing) {
  // The first element spells out its type so that the other braced lists can be converted to it.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--bogus"}, {"--seed", "x"}, {"--ticks", "-3"}, {"--snapshot"}}) {
    const std::string dir = FreshDirectory(TestName());
    const auto r = RunColony(COLONY_BIN, dir, args);
    EXPECT_EQ(r.exit_code, 64) << args[0];
    EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/trace.dat"));
  }
}

TEST(ColonyProgram, HelpAndVersion) {
  const std::string dir = FreshDirectory(TestName());
  const auto help = RunColony(COLONY_BIN, dir, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--snapshot"), std::string::npos);
  const auto version = RunColony(COLONY_BIN, dir, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.out.find("colony"), std::string::npos);
  // Both runs shared this directory, so one check covers them.
  EXPECT_FALSE(fs::exists(dir + "/trace.dat"));
}

// A long run with the shipped parameters: it must end cleanly (also under the sanitizers) with
// a living colony, and the picture's panel must show the counts the run reports.
TEST(ColonyProgram, TwentyThousandTicksEndWithALivingColony) {
  const std::string dir = FreshDirectory(TestName());
  const auto r = RunColony(
      COLONY_BIN, dir, {"--headless", "--seed", "2", "--ticks", "20000", "--snapshot", "end.png"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  // The pattern admits a minus sign, so a negative count is read and then judged below instead of
  // looking like a missing line. The matches point into r.err, which has to outlive them.
  ASSERT_TRUE(std::regex_search(
      r.err, m, std::regex("bugs (-?\\d+), cubs (-?\\d+), slaves (-?\\d+), hunters (-?\\d+)")))
      << r.err;
  const int bugs = std::stoi(m[1]), cubs = std::stoi(m[2]), slaves = std::stoi(m[3]),
            hunters = std::stoi(m[4]);
  // Hunters are left out of the living total and may be zero.
  EXPECT_GT(bugs + cubs + slaves, 100) << r.err;
  EXPECT_GE(hunters, 0);
  std::vector<std::uint8_t> picture;
  std::string error;
  ASSERT_TRUE(run::ReadPng(dir + "/end.png", picture, error)) << error;
  platform::Screen expected;
  // The panel's total does include hunters. It is drawn as a 16-bit number, so a total above 32767
  // would be expected in wrapped form: 40000 as -25536.
  support::DrawNumber(expected, 500, 58, static_cast<std::int16_t>(bugs + cubs + slaves + hunters));
  for (int y = 58; y <= 68; ++y)
    for (int x = 500; x <= 600; ++x)
      ASSERT_EQ(picture[static_cast<std::size_t>(y * 640 + x)], expected.GetPixel(x, y))
          << x << "," << y;
  int prey_pixels = 0;
  // Each comparison adds 0 or 1, over the whole picture and not just the colony's part of it.
  for (std::uint8_t p : picture) prey_pixels += p == 2 || p == 3 || p == 12;
  EXPECT_GT(prey_pixels, 100);
}

}  // namespace
