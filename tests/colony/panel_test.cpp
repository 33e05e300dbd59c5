/*
 * Draws the statistics panel on the fixture's screen and checks it pixel by pixel, in part against
 * a second Screen on which the test itself writes the expected text and numbers. DrawPanel paints
 * the fixed parts, such as labels, colour swatches and baselines; UpdatePanel, called once per
 * tick, writes the numbers and adds graph points from the counts in world. The graph's tick and
 * last heights stay in world between calls, so a test that repeats a case in the same column has
 * to reset the tick.
 */
#include "colony/panel.h"

#include <gtest/gtest.h>

#include "common/colony_fixture.h"
#include "support/fields.h"

namespace {

using testing_support::ColonyTest;

class StatisticsTest : public ColonyTest {};

TEST_F(StatisticsTest, PanelSwatchesLabelsAndDottedBaselines) {
  colony::DrawPanel(world);
  const struct { int top, colour; } swatches[] = {{12, 2}, {24, 3}, {36, 12}, {48, 15}};
  for (const auto& s : swatches) {
    // The probe goes one pixel beyond the 15 by 3 swatch on each side, so a swatch that is too
    // large fails as well as one that is too small.
    for (int x = 368; x <= 384; ++x)
      for (int y = s.top - 1; y <= s.top + 3; ++y) {
        const bool inside = x >= 369 && x <= 383 && y >= s.top && y <= s.top + 2;
        EXPECT_EQ(screen.GetPixel(x, y), inside ? s.colour : 0) << x << "," << y;
      }
  }
  platform::Screen labels;
  const struct {
    int x, y;
    const char* text;
  } texts[] = {{400, 10, "bugs"},
               {400, 22, "cubs"},
               {400, 34, "slaves"},
               {400, 46, "hunters"},
               {350, 58, "Total alive"},
               {350, 70, "Total since start"},
               {300, 82, "Years/Days since start"}};
  for (const auto& t : texts) labels.OutTextXY(t.x, t.y, t.text);
  // Columns 368 to 384 are left out because the swatches stand there and the reference screen
  // holds only text.
  for (int y = 10; y < 90; ++y)
    for (int x = 300; x < 640; ++x)
      if (x < 368 || x > 384) {
        ASSERT_EQ(screen.GetPixel(x, y), labels.GetPixel(x, y)) << x << "," << y;
      }
  for (int base : {470, 430, 390, 350}) {
    int lit = 0;
    for (int x = 0; x < 640; ++x) {
      const int p = screen.GetPixel(x, base);
      if (x < 10 || x > 500) {
        EXPECT_EQ(p, 0);
      }
      lit += p == 15;
    }
    // The line covers at most the 491 columns from 10 to 500, so a solid one would light far more
    // than 300 of them.
    EXPECT_GT(lit, 200);
    EXPECT_LT(lit, 300);  // dotted, not solid
  }
  EXPECT_EQ(screen.CurrentLineStyle(), platform::LineStyle::kDotted);
}

TEST_F(StatisticsTest, FieldsShowCountsTotalCreatedAndCalendar) {
  colony::DrawPanel(world);
  world.BugCount = 3;
  world.CubCount = 4;
  world.SlaveCount = 60;
  world.HunterCount = 60;
  world.CreatedCount = 121;
  world.Year = 2;
  world.Day = 17;
  colony::UpdatePanel(world);
  platform::Screen expected;
  // The fifth field is the sum of the four live counts, 3 + 4 + 60 + 60 = 127. The sixth is
  // CreatedCount, which is set apart from them and may differ.
  const struct {
    int x, y, n;
  } fields[] = {{500, 10, 3},   {500, 22, 4},   {500, 34, 60}, {500, 46, 60},
                {500, 58, 127}, {500, 70, 121}, {500, 82, 2},  {530, 82, 17}};
  for (const auto& f : fields)
    support::DrawNumber(expected, f.x, f.y, static_cast<std::int16_t>(f.n));
  for (int y = 10; y <= 92; ++y)
    for (int x = 500; x <= 630; ++x)
      ASSERT_EQ(screen.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
}

TEST_F(StatisticsTest, TheDayFieldWipesTheEndOfALongYear) {
  world.Year = 12345;
  world.Day = 5;
  colony::UpdatePanel(world);
  platform::Screen expected;
  // Year first, then day: the digits of 12345 run past x 530, and the day drawn there has to
  // replace them.
  support::DrawNumber(expected, 500, 82, 12345);
  support::DrawNumber(expected, 530, 82, 5);
  for (int x = 500; x <= 630; ++x)
    for (int y = 82; y <= 92; ++y) ASSERT_EQ(screen.GetPixel(x, y), expected.GetPixel(x, y));
}

TEST_F(StatisticsTest, GraphHeightsAreSquareRootsCappedAt30) {
  const struct {
    std::int16_t count, height;
  } cases[] = {{1, 1},  {3, 1},    {4, 2},    {8, 2},    {9, 3},     {15, 3},
               {60, 7}, {899, 29}, {900, 30}, {961, 30}, {32767, 30}};
  for (const auto& c : cases) {
    world.BugCount = world.CubCount = world.SlaveCount = world.HunterCount = c.count;
    // UpdatePanel steps the tick before it plots, so starting from 0 puts each case in column 20.
    // The height is the whole part of the root: 8 gives 2, 899 gives 29, and 961 would give 31 but
    // is held at 30.
    world.GraphTick = 0;
    world.Day = 2;  // no year line over the points
    // Counts 1 and 3 share height 1, so without clearing, the point left by the first would
    // satisfy the check for the second.
    screen.Clear();
    colony::UpdatePanel(world);
    EXPECT_EQ(world.BugHeight, c.height) << c.count;
    EXPECT_EQ(screen.GetPixel(20, 470 - c.height), 2) << c.count;
    EXPECT_EQ(screen.GetPixel(20, 430 - c.height), 3) << c.count;
    EXPECT_EQ(screen.GetPixel(20, 390 - c.height), 12) << c.count;
    EXPECT_EQ(screen.GetPixel(20, 350 - c.height), 15) << c.count;
  }
}

TEST_F(StatisticsTest, ADiedOutKindKeepsItsLastHeight) {
  world.BugCount = 5;
  colony::UpdatePanel(world);
  world.BugCount = 0;
  colony::UpdatePanel(world);
  // The root of 5 is cut to 2 and outlives the count of 0. Cubs never had a count, so their height
  // is still 0.
  EXPECT_EQ(world.BugHeight, 2);
  EXPECT_EQ(world.CubHeight, 0);
}

TEST_F(StatisticsTest, PointsMoveRightEveryTenTicksAndYearLinesFallOnDayOne) {
  colony::DrawPanel(world);
  world.SlaveCount = 60;
  world.HunterCount = 60;
  const struct {
    int tick, x;
  } columns[] = {{1, 20}, {9, 20}, {10, 21}, {19, 21}, {20, 22}, {366, 56}, {731, 93}};
  // Index of the next column to check. The table has to be in tick order and end with the loop's
  // last tick, because after that entry the index is one past the array.
  int next = 0;
  for (int tick = 1; tick <= 731; ++tick) {
    world.Day = static_cast<std::int16_t>(tick == 1 || tick == 366 || tick == 731 ? 1 : 2);
    colony::UpdatePanel(world);
    if (tick == columns[next].tick) {
      const int x = columns[next].x;
      EXPECT_EQ(world.GraphTick / 10 + 20, x);
      // A count of 60 has height 7, so slaves are plotted at 390 - 7 = 383 and hunters at 350 - 7
      // = 343.
      EXPECT_EQ(screen.GetPixel(x, 383), 12) << tick;
      EXPECT_EQ(screen.GetPixel(x, 343), 15) << tick;
      EXPECT_NE(screen.GetPixel(x, 470), 0) << tick;  // bugs on their baseline, or a year line
      ++next;
    }
  }
  // Year lines: dotted verticals from y 470 up to 350 at x 20, 56 and 93 only.
  for (int x : {20, 56, 93}) {
    int lit = 0;
    for (int y = 351; y < 470; ++y) lit += screen.GetPixel(x, y) != 0;
    EXPECT_GT(lit, 40) << x;
  }
  // Column 40 belongs to ticks 200 to 209, when no year begins. Rows 400 to 419 lie clear of the
  // baselines and of the plotted points, so a lit pixel could only come from a stray line.
  int lit = 0;
  for (int y = 400; y < 420; ++y) lit += screen.GetPixel(40, y) != 0;
  EXPECT_EQ(lit, 0);
}

}  // namespace
