/*
 * Checks the pieces of a forage run inside the test process: the start screen, the reading of the
 * population, the choice between stepping and rebuilding, the free memory figure and the room on
 * the heap. Drawing is checked against a second screen drawn by hand or against single pixels. The
 * session tests type into a pipe keyboard, build a RunContext and a Session on it, call Pass until
 * it returns false and then ShutDown. That order matters, since the key that ended the run must
 * still be waiting between the two, for the closing read in ShutDown to take.
 */
#include "forage/run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/pipe_keyboard.h"
#include "forage_fixture.h"
#include "platform/halt.h"
#include "platform/headless_backend.h"
#include "platform/stroke_font.h"
#include "run/run_context.h"
#include "support/box.h"

namespace {

using platform::kBlack;
using platform::kLightCyan;
using platform::kLightRed;
using platform::kYellow;

using Keyboard = testing_support::PipeKeyboard;

// Loaded at the first call and kept until the program ends, so the pointers handed to
// SetStrokeFonts outlive the screens that hold them.
const platform::StrokeFonts& Fonts() {
  static const platform::StrokeFonts kFonts = platform::StrokeFonts::Load(HERSHEY_FONT_DIR);
  return kFonts;
}

class ForageRunTest : public testing_support::ForageTest {
 protected:
  ForageRunTest() : ForageTest(forage::kHeapBytes) {
    screen.SetStrokeFonts(&Fonts());
    random.UseScript(nullptr);
  }
};

TEST(ForageStartScreen, DrawsTheRingAndTheTextsInTheirFontsAndPlaces) {
  // Without the stroked faces the two screens could still agree, both drawn without them, and the
  // comparison would prove nothing about the fonts. So the test stops here.
  ASSERT_TRUE(Fonts().Has(platform::kComplexFont))
      << "stroked faces missing from " HERSHEY_FONT_DIR;
  platform::Screen screen;
  screen.SetStrokeFonts(&Fonts());
  forage::DrawStartScreen(screen);

  platform::Screen expected;
  expected.SetStrokeFonts(&Fonts());
  expected.SetLineStyle(platform::LineStyle::kSolid, platform::kThickWidth);
  expected.SetColour(kLightRed);
  expected.Circle(240, 200, 50);
  expected.Circle(240, 200, 48);
  expected.Circle(240, 200, 46);
  expected.SetColour(kLightCyan);
  expected.SetTextStyle(platform::kScriptFont, platform::kHorizontal, 1);
  expected.OutTextXY(50, 360, forage::kBanner[0]);
  expected.SetTextStyle(platform::kTriplexFont, platform::kHorizontal, 1);
  expected.OutTextXY(50, 400, forage::kBanner[1]);
  expected.SetTextStyle(platform::kComplexFont, platform::kHorizontal, 2);
  expected.OutTextXY(50, 420, forage::kBanner[2]);
  expected.OutTextXY(20, 20, "Emter ant population 1 - 3000,... 300 is good");
  expected.OutTextXY(20, 40, "Press Enter to stop simulation ");
  EXPECT_EQ(screen.Hash(), expected.Hash());

  // The three thick circles make one solid band from radius 45 to 51, on every side.
  for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    // The radii 46, 48 and 50, each with one more pixel on both sides, cover 45 to 47, 47 to 49
    // and 49 to 51, which leaves no gap. The pixels at 44 and 52 lie just outside and stay black.
    for (int r = 45; r <= 51; ++r)
      EXPECT_EQ(screen.GetPixel(240 + dx * r, 200 + dy * r), kLightRed) << r;
    EXPECT_EQ(screen.GetPixel(240 + dx * 44, 200 + dy * 44), kBlack);
    EXPECT_EQ(screen.GetPixel(240 + dx * 52, 200 + dy * 52), kBlack);
  }
  // The figure drawn at the end takes the style that is left.
  EXPECT_EQ(screen.Colour(), kLightCyan);
  EXPECT_EQ(screen.TextFont(), platform::kComplexFont);
  EXPECT_EQ(screen.TextSize(), 2);
  EXPECT_EQ(screen.LineThickness(), platform::kThickWidth);
}

TEST(ForageStartScreen, BannerLinesAreShortAndFitTheScreen) {
  const int sizes[] = {1, 1, 2};
  const int fonts[] = {platform::kScriptFont, platform::kTriplexFont, platform::kComplexFont};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(forage::kBanner[i].empty());
    EXPECT_LE(50 + Fonts().TextWidth(fonts[i], sizes[i], forage::kBanner[i]), 640)
        << forage::kBanner[i];
  }
}

// Echoed digits are obstacles like the texts: they must sit on free ground within the rows the
// prompt and the stop hint already take, with room for a few digits.
TEST(ForageStartScreen, ThePopulationEchoLiesOnFreeGroundBesideTheTexts) {
  // A directory that does not exist gives a set without stroked faces. Text widths then differ, so
  // the echo's place is checked for both sets: eight rows, free from the echo's x to the right
  // edge, with room for five characters of 8 pixels.
  const platform::StrokeFonts none = platform::StrokeFonts::Load("/nonexistent");
  for (const platform::StrokeFonts* fonts : {&Fonts(), &none}) {
    platform::Screen screen;
    screen.SetStrokeFonts(fonts);
    forage::DrawStartScreen(screen);
    const forage::EchoPoint echo = forage::PopulationEcho(*fonts);
    EXPECT_EQ(echo.colour, kLightCyan);
    EXPECT_GE(echo.y, 20);
    EXPECT_LE(echo.y + 7, 59);
    EXPECT_LE(echo.x + 5 * 8, 640);
    for (int y = echo.y; y < echo.y + 8; ++y)
      for (int x = echo.x; x < 640; ++x) EXPECT_EQ(screen.GetPixel(x, y), kBlack) << x << "," << y;
  }
}

TEST(ForagePopulation, IsReadByTheTokenRules) {
  // The longest line a read takes whole, and lines one byte longer: no number, whatever
  // follows (a line without end, as /dev/zero gives, ends the read too).
  const std::string longest = std::string(4095, '0') + "7\n";
  const std::string blanks_then_number = std::string(4096, ' ') + "7\n";
  const std::string zeros(5000, '\0');
  // The value is read as a 32-bit number and cut to its low 16 bits: 65541 is 65536 + 5 and gives
  // 5, 32768 gives -32768, and 2147483647 gives -1. One more, 2147483648, no longer fits 32 bits
  // and is refused. A line that starts with \x1a reads as 0 and leaves the next line unread. No
  // case has -1000 as its real value, so it can mark the refused ones.
  const struct {
    std::string input;
    int value;         // or -1000 when the token is no integer
    const char* next;  // the line read after the population, nullptr for none
  } cases[] = {
      {"300\n", 300, nullptr},
      {"\n\n  \t\n300\n", 300, nullptr},
      {"  300 and more\nnext\n", 300, "next"},
      {"300", 300, nullptr},
      {"+7\n", 7, nullptr},
      {"-5\n", -5, nullptr},
      {"0\n", 0, nullptr},
      {"$64\n", 100, nullptr},
      {"$ffff\n", -1, nullptr},
      {"$000000064\n", 100, nullptr},
      {"65541\n", 5, nullptr},
      {"32768\n", -32768, nullptr},
      {"-32769\n", 32767, nullptr},
      {"2147483647\n", -1, nullptr},
      {"", 0, nullptr},
      {"\n \n", 0, nullptr},
      {"\x1a\n300\n", 0, "300"},
      {"12x\n", -1000, nullptr},
      {"+\n", -1000, nullptr},
      {"$\n", -1000, nullptr},
      {"$12g\n", -1000, nullptr},
      {"3.5\n", -1000, nullptr},
      {"2147483648\n", -1000, nullptr},
      {"\nabc 300\n", -1000, nullptr},
      {longest + "next\n", 7, "next"},
      {blanks_then_number, -1000, nullptr},
      {zeros, -1000, nullptr},
  };
  for (const auto& c : cases) {
    Keyboard keyboard;
    keyboard.Type(c.input);
    keyboard.EndInput();
    if (c.value == -1000) {
      try {
        forage::ReadPopulationSize(keyboard.backend());
        ADD_FAILURE() << "no halt for " << c.input;
      } catch (const platform::Halt& halt) {
        EXPECT_EQ(halt.Code(), 106) << c.input;
        EXPECT_NE(halt.Report().find("106"), std::string::npos);
      }
      continue;
    }
    EXPECT_EQ(forage::ReadPopulationSize(keyboard.backend()), c.value) << c.input;
    std::string line;
    // Reading one more line shows how much the population took: the rest of its own line is
    // dropped with it, so "300 and more" is followed by "next".
    const bool more = keyboard.backend().ReadLine(line);
    EXPECT_EQ(more, c.next != nullptr) << c.input;
    if (c.next != nullptr) {
      EXPECT_EQ(line, c.next) << c.input;
    }
  }
}

// A counted run ends after its passes, or after its builds when its population is too large to
// step; the Enter that ended it is only looked at, so the closing line read still gets it.
TEST(ForageProgramRun, ThePopulationBoundsDecideBetweenSteppingAndRebuilding) {
  // The bound is tested on the created count, which is one more than the size: 3098 ants give 3099
  // and are stepped, 3099 give 3100 and are rebuilt in each pass. Sizes of zero and below build
  // nothing but still count their passes.
  const struct {
    std::int16_t size;
    long long stepping, builds;
    bool drawn;
  } cases[] = {
      {-32768, 3, 1, false}, {-5, 3, 1, false},   {0, 3, 1, false},    {1, 3, 1, true},
      {3098, 3, 1, true},    {3099, 0, 3, false}, {3100, 0, 3, false}, {32766, 0, 3, false},
      {32767, 3, 1, true},  // the count wraps to the smallest value, below the bound
  };
  for (const auto& c : cases) {
    Keyboard keyboard;
    keyboard.Type(std::to_string(c.size) + "\n");
    run::Options options;
    options.headless = true;
    options.seed = 5;
    options.ticks = 3;
    run::RunContext context(options, keyboard.backend(), "pass", false);
    forage::Session run(context, HERSHEY_FONT_DIR);
    const forage::Simulation& sim = run.simulation();
    const auto start = sim.screen().Hash();
    while (run.Pass()) {
    }
    EXPECT_EQ(sim.passes(), c.stepping) << c.size;
    // A stepped population's single build is not counted until ShutDown, so it is taken off here.
    // A population too large to step has its builds counted in the passes themselves, and ShutDown
    // adds none.
    EXPECT_EQ(sim.builds(), c.builds - (c.stepping > 0 ? 1 : 0)) << c.size;
    EXPECT_EQ(sim.screen().Hash() != start, c.drawn) << c.size;
    EXPECT_TRUE(keyboard.backend().KeyWaiting());
    EXPECT_EQ(run.ShutDown(), 0);
    EXPECT_EQ(sim.builds(), c.builds) << c.size;
    EXPECT_EQ(sim.world().CreatedCount, c.stepping > 0 ? 10000 : c.size + 1) << c.size;
    EXPECT_EQ(sim.world().Population.Head, nullptr);
    EXPECT_EQ(sim.heap().BlocksInUse(), 0u) << c.size;
    EXPECT_EQ(sim.heap().TotalFreeBytes(), sim.heap().CapacityBytes());
    EXPECT_FALSE(keyboard.backend().KeyWaiting());
  }
}

TEST(ForageProgramRun, OneKeyEndsSteppingBuildingAndTheClosingRead) {
  const struct {
    std::int16_t size;
    const char* key;
    long long stepping;
  } cases[] = {{300, "\n", 1}, {300, "q", 1}, {5, " \n", 1}, {3100, "\n", 0}};
  for (const auto& c : cases) {
    Keyboard keyboard;
    keyboard.Type(std::to_string(c.size) + "\n" + c.key);
    run::Options options;
    options.headless = true;
    run::RunContext context(options, keyboard.backend(), "pass", false);
    forage::Session run(context, HERSHEY_FONT_DIR);
    while (run.Pass()) {
    }
    EXPECT_EQ(run.simulation().passes(), c.stepping) << c.key;
    EXPECT_TRUE(keyboard.backend().KeyWaiting());
    // The closing read takes a whole line, and the q case has no line end. Ending the input lets
    // that read return instead of waiting for more.
    keyboard.EndInput();
    EXPECT_EQ(run.ShutDown(), 0);
    EXPECT_EQ(run.simulation().builds(), 1) << c.key;
    EXPECT_FALSE(keyboard.backend().KeyWaiting()) << c.key;
  }
}

TEST(ForageSimulation, ThreeHundredAntsGatherAtTheTargetLeavingGreyTrails) {
  forage::Simulation sim({.seed = 1, .font_dir = HERSHEY_FONT_DIR});
  sim.Populate(300);
  for (int pass = 0; pass < 3000; ++pass)
    ASSERT_EQ(sim.Step(), forage::Simulation::Pass::kStepping);
  const platform::Screen& screen = sim.screen();
  int yellow = 0, grey = 0;
  for (int i = 0; i < platform::Screen::kWidth * platform::Screen::kHeight; ++i) {
    yellow += screen.Pixels()[i] == kYellow;
    grey += screen.Pixels()[i] == platform::kDarkGray;
  }
  // Exactly 300, because by now the ants have spread out and an ant does not step onto a yellow
  // pixel. The figure is not drawn in this test, so it cannot cover any of them.
  EXPECT_EQ(yellow, 300);
  int near_target = 0;
  for (int y = 270; y <= 330; ++y)
    for (int x = 370; x <= 430; ++x) near_target += screen.GetPixel(x, y) == kYellow;
  EXPECT_GT(near_target, 200);
  EXPECT_GT(grey, 2000);
  // The ring and the texts are walked around, never through.
  EXPECT_EQ(screen.GetPixel(240 + 48, 200), kLightRed);
  EXPECT_EQ(screen.GetPixel(240, 200), kBlack);
  // Destroying the population gave every block back.
  sim.Stop();
  EXPECT_EQ(sim.heap().BlocksInUse(), 0u);
  EXPECT_EQ(sim.heap().TotalFreeBytes(), sim.heap().CapacityBytes());
}

TEST(ForageFreeMemory, IsPaddedToSixCharacters) {
  // Six is a least width, not a limit: 1234 gets two blanks in front, while 1000000 keeps its
  // seven digits.
  const struct {
    std::size_t bytes;
    const char* text;
  } cases[] = {{0, "     0"},
               {1234, "  1234"},
               {999999, "999999"},
               {1000000, "1000000"},
               {1638352, "1638352"}};
  for (const auto& c : cases) EXPECT_EQ(forage::FreeMemoryText(c.bytes), c.text);
}

TEST(ForageFreeMemory, BlanksItsBoxAndWritesInTheTextStyleLeftSet) {
  platform::Screen screen;
  screen.SetStrokeFonts(&Fonts());
  forage::DrawStartScreen(screen);
  // Stale ink over and around the box shows what is cleared and what is kept.
  for (int y = 95; y <= 125; ++y)
    for (int x = 460; x <= 580; ++x) screen.PutPixel(x, y, platform::kMagenta);
  forage::DrawFreeMemory(screen, 1234);

  platform::Screen ink;
  ink.SetStrokeFonts(&Fonts());
  ink.SetColour(kLightCyan);
  ink.SetTextStyle(platform::kComplexFont, platform::kHorizontal, 2);
  ink.OutTextXY(470, 100, "  1234");
  int inked = 0;
  for (int y = 95; y <= 125; ++y) {
    for (int x = 460; x <= 580; ++x) {
      const bool in_box = x >= 470 && x <= 570 && y >= 100 && y <= 110;
      // Ink comes first, then the cleared box, then the old magenta. The order matters where a
      // letter reaches beyond the box, which spans 470 to 570 by 100 to 110: its ink shows there
      // while the pixels around it stay magenta.
      const int want = ink.GetPixel(x, y) != kBlack ? kLightCyan
                       : in_box                     ? kBlack
                                                    : platform::kMagenta;
      EXPECT_EQ(screen.GetPixel(x, y), want) << x << "," << y;
      inked += ink.GetPixel(x, y) != kBlack;
    }
  }
  // Guards against an empty reference: with no ink on the second screen, the loop above would
  // check the box alone.
  EXPECT_GT(inked, 20);
  // Two blanks of padding: no ink in the first two character places.
  for (int y = 100; y <= 110; ++y)
    for (int x = 470; x < 470 + Fonts().TextWidth(platform::kComplexFont, 2, "  "); ++x)
      EXPECT_EQ(screen.GetPixel(x, y), kBlack);
  // The viewport must span the full width again, or drawing that follows the figure would be
  // shifted or clipped.
  const platform::Screen::Viewport view = screen.CurrentViewport();
  EXPECT_EQ(view.left, 0);
  EXPECT_EQ(view.right, 639);
}

TEST(ForageHeap, HoldsTheLargestPopulationWithItsNodes) {
  platform::Screen screen;
  platform::Random random(1);
  platform::Heap heap(forage::kHeapBytes);
  forage::World world(screen, random, heap);
  // Each ant takes two blocks, the forager and its list node, so this makes 65534 of them. The
  // count starts at 1 and wraps to -32768 with the last ant. At least 4096 bytes must be left
  // over, and Done must give everything back.
  for (int i = 0; i < 32767; ++i)
    world.Population.Add(
        heap, heap.New<forage::Forager>(forage::kStartY, forage::kStartX, world.CreatedCount));
  EXPECT_EQ(world.CreatedCount, -32768);
  EXPECT_GE(heap.TotalFreeBytes(), 4096u);
  world.Population.Done(heap);
  EXPECT_EQ(heap.TotalFreeBytes(), forage::kHeapBytes);
}

}  // namespace
