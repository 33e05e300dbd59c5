// The built forage program run as a user runs it, headless with standard input as the
// keyboard: exit codes, the console, the summary line and the final picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "common/experiments.h"
#include "common/process.h"
#include "forage/run.h"
#include "forage/simulation.h"
#include "platform/screen.h"
#include "platform/stroke_font.h"
#include "run/png.h"

namespace {

using testing_support::FreshDirectory;
using testing_support::ProcessResult;
using testing_support::RunProcess;

using testing_support::TestName;

// args is a copy, so putting the program's path in front leaves the caller's list as it was. The
// program runs in dir, so the tests pass bare file names and look them up under dir.
ProcessResult RunForage(const std::string& dir, std::vector<std::string> args,
                        const std::string& input) {
  args.insert(args.begin(), FORAGE_BIN);
  return RunProcess({args, dir, input, {}, {}, 120});
}

// A failed read is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The resize then still gives 640 x 480 pixels, which keeps At and Count within the vector.
std::vector<std::uint8_t> Picture(const std::string& path) {
  std::vector<std::uint8_t> picture;
  std::string error;
  EXPECT_TRUE(run::ReadPng(path, picture, error)) << error;
  picture.resize(640 * 480);
  return picture;
}

// Rows of 640 pixels follow one another: (30, 50) is at 50 * 640 + 30 = 32030. The range is not
// checked here.
int At(const std::vector<std::uint8_t>& picture, int x, int y) {
  return picture[static_cast<std::size_t>(y * 640 + x)];
}

// What the program shows before any ant is built, with the line the population was typed as
// and with the closing figure when asked.
std::vector<std::uint8_t> StartScreen(bool with_figure, std::string_view typed = {}) {
  // The simulation draws the screen itself, so the expected picture follows a change to the ring
  // or the texts. The figure goes on a copy and shows the whole default heap free, as it is once a
  // run has released its ants.
  forage::Simulation sim({.font_dir = HERSHEY_FONT_DIR});
  sim.Populate(0, typed);
  platform::Screen screen = sim.screen();
  if (with_figure) forage::DrawFreeMemory(screen, forage::kHeapBytes);
  return {screen.Pixels(), screen.Pixels() + 640 * 480};
}

int Count(const std::vector<std::uint8_t>& picture, int colour) {
  return static_cast<int>(std::count(picture.begin(), picture.end(), colour));
}

// The whole default heap counts as free because the ants are gone by the time the figure is taken.
// A run with its own --heap-kib needs another expected line.
std::string Summary(const std::string& population, long long stepping, long long builds) {
  return "forage: population " + population + ", " + std::to_string(stepping) + " passes, " +
         std::to_string(builds) + " builds, free memory " + std::to_string(forage::kHeapBytes) +
         " bytes\n";
}

// Watched headless: a pause after the first pass, two steps, Enter to stop the ants and end the
// closing line; --inspect's line is that of the same run built here.
TEST(ForageProgram, ControlsStepPassByPassAndInspectTheAntsAtTheEnd) {
  // The input holds the population, a blank that pauses after the first pass, two dots that step
  // once each, and Enter: 1 + 2 = 3 passes. With the same seed, population and number of steps,
  // the ants here stand where the program's do.
  forage::Simulation sim({.seed = 3, .font_dir = HERSHEY_FONT_DIR});
  sim.Populate(300, "300");
  for (int i = 0; i < 3; ++i) sim.Step();
  // Finds the pixel holding the most ants by asking ForagersAt at each ant's own place; on a tie
  // the first one found stays. The ASSERT after the loop makes sure that the inspection has more
  // than one ant to list.
  std::pair<int, int> busiest{0, 0};
  std::size_t most = 0;
  for (const forage::ListNode* n = sim.world().Population.Head; n != nullptr; n = n->Next) {
    const std::size_t here = forage::ForagersAt(sim.world(), n->Item->X, n->Item->Y).size();
    if (here > most) most = here, busiest = {n->Item->X, n->Item->Y};
  }
  ASSERT_GT(most, 1u);
  const auto [x, y] = busiest;
  const auto r = RunForage(FreshDirectory(TestName()),
                           {"--headless", "--controls", "--seed", "3", "--inspect",
                            std::to_string(x) + "," + std::to_string(y)},
                           "300\n ..\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, Summary("300", 3, 1));
  EXPECT_EQ(r.out, forage::InspectionJson(3, x, y, forage::ForagersAt(sim.world(), x, y)) + "\n");
}

TEST(ForageProgram, ThreeHundredAntsGatherAtTheTargetAroundTheRingAndTexts) {
  const std::string dir = FreshDirectory(TestName());
  const auto r = RunForage(
      dir, {"--headless", "--seed", "3", "--ticks", "2000", "--snapshot", "end.png"}, "300\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Summary("300", 2000, 1));

  const auto picture = Picture(dir + "/end.png");
  const auto start = StartScreen(true, "300");
  // Ring, texts and figure are all there; only the start point may have been painted over.
  int kept = 0, scenery = 0;
  // Each pixel that is not black on the start screen must keep its colour. The start point is left
  // out because the ants are built there and turn it grey on leaving. scenery counts the pixels
  // compared, so a blank start screen cannot pass.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (At(start, x, y) == 0 || (x == 30 && y == 50)) continue;
      ++scenery;
      kept += At(picture, x, y) == At(start, x, y);
    }
  }
  EXPECT_GT(scenery, 2000);
  EXPECT_EQ(kept, scenery);

  // An ant shows as one yellow pixel at most, so 300 is the ceiling; ants sharing a pixel count
  // once, which the lower bound allows for. The box below spans 61 x 61 pixels around the target
  // (400, 300).
  const int yellow = Count(picture, platform::kYellow);
  EXPECT_LE(yellow, 300);
  EXPECT_GT(yellow, 250);
  int near_target = 0;
  for (int y = 270; y <= 330; ++y)
    for (int x = 370; x <= 430; ++x) near_target += At(picture, x, y) == platform::kYellow;
  EXPECT_GT(near_target, 200);
  EXPECT_GT(Count(picture, platform::kDarkGray), 2000);
  EXPECT_EQ(At(picture, 30, 50), platform::kDarkGray);
  EXPECT_EQ(At(picture, 240, 200), platform::kBlack);  // nothing gets inside the ring
}

// Without --ticks, the waiting x is what ends the run, and it takes effect after the first pass,
// not before it. One pass can turn no more than the shared start pixel grey, and ants still
// sharing a pixel lower the yellow count.
TEST(ForageProgram, AKeyTypedWithThePopulationStopsTheRunAfterOnePass) {
  const std::string dir = FreshDirectory(TestName());
  const auto r = RunForage(dir, {"--headless", "--seed", "3", "--snapshot", "end.png"}, "5\nx\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, Summary("5", 1, 1));
  const auto picture = Picture(dir + "/end.png");
  EXPECT_GE(Count(picture, platform::kYellow), 1);
  EXPECT_LE(Count(picture, platform::kYellow), 5);
  EXPECT_LE(Count(picture, platform::kDarkGray), 1);
}

TEST(ForageProgram, RunsThatDrawNoAntsLeaveTheStartScreenAndTheFigure) {
  // Building n ants leaves the created count at n + 1, and from 3100 up the population is rebuilt
  // instead of stepped: 3099 gives 4 builds and no passes in 4 ticks. Zero and negative sizes step
  // an empty population once per tick. The last case has no --ticks, so its second Enter ends it
  // after one build.
  const struct {
    const char* input;
    std::vector<std::string> ticks;
    const char* population;
    long long stepping, builds;
    const char* typed;  // the line the population was on, as the screen shows it
  } cases[] = {
      {"", {"--ticks", "5"}, "0", 5, 1, ""},  // input ends before a token
      {"\n  \n", {"--ticks", "5"}, "0", 5, 1, ""},
      {"-7\n", {"--ticks", "5"}, "-7", 5, 1, "-7"},
      {"3099\n", {"--ticks", "4"}, "3099", 0, 4, "3099"},
      {" 3100 ants\n", {"--ticks", "4"}, "3100", 0, 4, " 3100 ants"},
      {"3100\n\n", {}, "3100", 0, 1, "3100"},
  };
  for (const auto& c : cases) {
    const std::string dir = FreshDirectory(TestName());
    std::vector<std::string> args = {"--headless", "--seed", "3", "--snapshot", "end.png"};
    args.insert(args.end(), c.ticks.begin(), c.ticks.end());
    const auto r = RunForage(dir, args, c.input);
    ASSERT_EQ(r.exit_code, 0) << c.input << r.err;
    EXPECT_EQ(r.err, Summary(c.population, c.stepping, c.builds)) << c.input;
    EXPECT_TRUE(Picture(dir + "/end.png") == StartScreen(true, c.typed)) << c.input;
  }
}

TEST(ForageProgram, TheLargestPopulationWrapsTheCountAndIsStepped) {
  // The created count is a 16-bit number that starts at 1, so 32767 ants take it past its largest
  // value to -32768. That is below the bound for stepping, hence 3 passes and a single build.
  const std::string dir = FreshDirectory(TestName());
  const auto r = RunForage(
      dir, {"--headless", "--seed", "3", "--ticks", "3", "--snapshot", "end.png"}, "32767\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, Summary("32767", 3, 1));
  EXPECT_GT(Count(Picture(dir + "/end.png"), platform::kYellow), 3);
}

TEST(ForageProgram, ABadTokenExits106WithNothingDrawnBeyondTheStartScreen) {
  // Blank lines are skipped, so abc is the token refused in the fourth input, and the last number
  // does not fit 32 bits. The halt comes before the typed line and the figure are drawn, yet the
  // snapshot is still written.
  for (const char* input : {"12x\n", "+\n", "$\n", "\n\nabc 300\n", "99999999999\n"}) {
    const std::string dir = FreshDirectory(TestName());
    const auto r = RunForage(
        dir, {"--headless", "--seed", "3", "--ticks", "5", "--snapshot", "end.png"}, input);
    EXPECT_EQ(r.exit_code, 106) << input;
    EXPECT_EQ(r.out, "") << input;
    EXPECT_TRUE(std::regex_match(r.err, std::regex("forage: [^\n]*106[^\n]*\n"))) << r.err;
    EXPECT_TRUE(Picture(dir + "/end.png") == StartScreen(false)) << input;
  }
}

// A population line without end (/dev/zero) or of 100 MB: each byte is looked at once, and the
// line is no number (106) as soon as it passes what a line read takes, without holding it.
TEST(ForageProgram, AnEndlessOrHugeLineIsNoNumber) {
  const struct {
    const char* name;
    const char* stdin_path;
    std::string input;
  } cases[] = {{"dev_zero", "/dev/zero", ""},
               {"digits", "", std::string(std::size_t{100} << 20, '7') + "\n"}};
  for (const auto& c : cases) {
    const std::string dir = FreshDirectory(TestName() + "_" + c.name);
    testing_support::ProcessSpec spec{
        {FORAGE_BIN, "--headless", "--ticks", "5"}, dir, c.input, {}, {}, 30};
    spec.stdin_path = c.stdin_path;
    const ProcessResult r = RunProcess(spec);
    EXPECT_EQ(r.exit_code, 106) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "forage: ant population: invalid numeric format (run-time error 106)\n")
        << c.name;
  }
}

TEST(ForageProgram, WithoutADisplayItPrintsThreeLinesAndExits1) {
  const std::string dir = FreshDirectory(TestName());
  // --headless is left out and the display variables are named here so that the result is the same
  // on a desktop machine. The failure comes before there is a picture, so --snapshot leaves no
  // file.
  testing_support::ProcessSpec process{{FORAGE_BIN, "--snapshot", "end.png"},
                                       dir,
                                       "300\n\n",
                                       {},
                                       {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                                       60};
  const auto r = RunProcess(process);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(testing_support::IsGraphicsFailureMessage(r.out)) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir + "/end.png"));
}

TEST(ForageProgram, TheColonysExperimentFlagsAreRefusedWithNothingMade) {
  const struct {
    const char* flag;
    const char* says;
  } cases[] = {
      {"--stats", "forage: --stats: not taken by forage (it keeps no per-tick counts)\n"},
      {"--params", "forage: --params: not taken by forage (it reads no parameter file)\n"}};
  for (const auto& c : cases) {
    const std::string dir = FreshDirectory(TestName());
    const auto r = RunForage(
        dir, {"--headless", "--ticks", "5", c.flag, "x.csv", "--record", "r.gif"}, "300\n");
    // rfind from position 0 tests for a prefix, so the reason must open standard error, before the
    // usage text. The command also asks for a recording, so the empty directory shows that the
    // refusal comes before output files are made.
    EXPECT_EQ(r.exit_code, 64) << c.flag;
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("usage: forage"), std::string::npos) << r.err;
    EXPECT_TRUE(testing_support::Names(dir).empty());
  }
}

TEST(ForageProgram, ARecordingHoldsEveryKthPassAndEndsOnTheFinalScreen) {
  const std::string dir = FreshDirectory(TestName());
  const auto r = RunForage(dir,
                           {"--headless", "--seed", "3", "--ticks", "100", "--snapshot", "end.png",
                            "--record", "run.gif", "--record-every", "10"},
                           "300\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, Summary("300", 100, 1));
  // Ten passes, then the closing figure drawn after the last of them.
  EXPECT_EQ(testing_support::ProbeVideo(dir + "/run.gif").frames, 11);
  EXPECT_TRUE(testing_support::LastFrame(dir + "/run.gif", dir) ==
              testing_support::ToRgb(Picture(dir + "/end.png")));
}

TEST(ForageProgram, TheHeapSizeIsTheUsersChoice) {
  // Both runs share the directory, but the first asks for no snapshot, so the end.png found at the
  // end comes from the run that overflowed. 64 KiB is 64 * 1024 = 65536 bytes.
  const std::string dir = FreshDirectory(TestName());
  const auto fits =
      RunForage(dir, {"--headless", "--seed", "3", "--ticks", "5", "--heap-kib", "64"}, "300\n");
  ASSERT_EQ(fits.exit_code, 0) << fits.err;
  EXPECT_NE(fits.err.find("free memory 65536 bytes"), std::string::npos) << fits.err;
  // 300 ants do not fit in 4 KiB: the heap report, never a crash, and the picture as it was.
  const auto small = RunForage(
      dir,
      {"--headless", "--seed", "3", "--ticks", "5", "--heap-kib", "4", "--snapshot", "end.png"},
      "300\n");
  EXPECT_EQ(small.exit_code, 203);
  EXPECT_EQ(small.err, "forage: Runtime error 203: heap overflow\n");
  EXPECT_TRUE(std::filesystem::exists(dir + "/end.png"));
}

}  // namespace

namespace {

// The picture says where its run came from: forage's own setup (the population as typed, its
// heap in bytes) and how the run ended, also when the population did not fit the heap.
TEST(ForageProgram, ThePictureSaysWhereItsRunCameFromAndHowItEnded) {
  // The first run takes all its 50 ticks. The second has 65536 bytes for 32767 ants, about two
  // bytes each, so the heap runs out during the build: the notes give tick 0 and add an exit_code,
  // which the first run's notes do not have.
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* typed;
    int code;
    run::Notes run_notes;  // after the provenance of every program
  } cases[] = {
      {"ran",
       {"--ticks", "50"},
       "300\n",
       0,
       {{"seed", "3"},
        {"heap_bytes", std::to_string(forage::kHeapBytes)},
        {"population", "300"},
        {"end", "ticks"},
        {"end_tick", "50"}}},
      {"heap",
       {"--ticks", "50", "--heap-kib", "64"},
       "32767\n",
       203,
       {{"seed", "3"},
        {"heap_bytes", "65536"},
        {"population", "32767"},
        {"end", "heap"},
        {"end_tick", "0"},
        {"exit_code", "203"}}},
  };
  for (const auto& c : cases) {
    const std::string dir = FreshDirectory(TestName() + "_" + c.name);
    std::vector<std::string> args = {"--headless", "--seed", "3", "--snapshot", "end.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunForage(dir, args, c.typed);
    EXPECT_EQ(r.exit_code, c.code) << c.name << ": " << r.err;
    std::vector<std::uint8_t> picture;
    run::Notes text;
    std::string error;
    ASSERT_TRUE(run::ReadPng(dir + "/end.png", picture, error, &text)) << error;
    // An ASSERT, because entries 0 and 10 are read next and the run's own notes are copied from
    // index 11 on.
    ASSERT_GE(text.size(), 11u) << c.name;
    EXPECT_EQ(text[0].key, "program");
    EXPECT_EQ(text[0].value.rfind("forage ", 0), 0u) << text[0].value;
    EXPECT_EQ(text[10], (run::Note{"ticks_requested", "50"})) << c.name;
    run::Notes own(text.begin() + 11, text.end());
    // The wall time differs from run to run. What is left must match in order as well as in
    // content.
    std::erase_if(own, [](const run::Note& n) { return n.key == "wall_s"; });
    EXPECT_EQ(own, c.run_notes) << c.name;
  }
}

}  // namespace
