/*
 * Draws the fixed legend, labels and baselines, then on every update rewrites the numbers and
 * extends four graphs from the counts held in the world. DrawPanel has to run first, since it
 * resets the graph heights and sets the line style that UpdatePanel relies on. The heights stay in
 * the world between updates, so each graph can carry on from its previous value.
 */
#include "colony/panel.h"

#include <algorithm>
#include <cmath>

#include "colony/hunter.h"
#include "colony/prey.h"
#include "colony/world.h"
#include "support/fields.h"

namespace colony {

namespace {

constexpr std::int16_t kBugBaseline = 470;
constexpr std::int16_t kCubBaseline = 430;
constexpr std::int16_t kSlaveBaseline = 390;
constexpr std::int16_t kHunterBaseline = 350;
// Baselines stand 40 rows apart, so a full band of 30 stays clear of the baseline above it.
constexpr std::int16_t kBandHeight = 30;

// A kind that has died out keeps its last height.
void Rise(std::int16_t& height, std::int16_t count) {
  // The root is cut to a whole number: a count of 50 gives 7.
  if (count > 0) height = static_cast<std::int16_t>(std::sqrt(static_cast<double>(count)));
}

}  // namespace

void DrawPanel(World& world) {
  platform::Screen& s = world.screen;
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 15; ++c) {
      s.PutPixel(368 + c, 11 + r, kBugColour);
      s.PutPixel(368 + c, 23 + r, kCubColour);
      s.PutPixel(368 + c, 35 + r, kSlaveColour);
      s.PutPixel(368 + c, 47 + r, kHunterColour);
    }
  }
  // Labels share their rows with the numbers UpdatePanel draws, so the two must move together.
  support::DrawLabel(s, 400, 10, "bugs");
  support::DrawLabel(s, 400, 22, "cubs");
  support::DrawLabel(s, 400, 34, "slaves");
  support::DrawLabel(s, 400, 46, "hunters");
  support::DrawLabel(s, 350, 58, "Total alive");
  support::DrawLabel(s, 350, 70, "Total since start");
  support::DrawLabel(s, 300, 82, "Years/Days since start");
  s.SetLineStyle(platform::LineStyle::kDotted, platform::kNormalWidth);
  for (std::int16_t y : {kBugBaseline, kCubBaseline, kSlaveBaseline, kHunterBaseline})
    s.Line(10, y, 500, y);
  world.BugHeight = world.CubHeight = world.SlaveHeight = world.HunterHeight = 0;
}

void UpdatePanel(World& world) {
  platform::Screen& s = world.screen;
  support::DrawNumber(s, 500, 10, world.BugCount);
  support::DrawNumber(s, 500, 22, world.CubCount);
  support::DrawNumber(s, 500, 34, world.SlaveCount);
  support::DrawNumber(s, 500, 46, world.HunterCount);
  support::DrawNumber(s, 500, 58,
                      static_cast<std::int16_t>(world.BugCount + world.CubCount + world.SlaveCount +
                                                world.HunterCount));
  support::DrawNumber(s, 500, 70, world.CreatedCount);
  support::DrawNumber(s, 500, 82, world.Year);
  support::DrawNumber(s, 530, 82, world.Day);

  Rise(world.BugHeight, world.BugCount);
  Rise(world.CubHeight, world.CubCount);
  Rise(world.SlaveHeight, world.SlaveCount);
  Rise(world.HunterHeight, world.HunterCount);
  world.GraphTick = static_cast<std::int16_t>(world.GraphTick + 1);
  // The cap is stored back, so a kind that dies out keeps a height within its band: 961 gives 31,
  // held as 30.
  for (std::int16_t* h :
       {&world.BugHeight, &world.CubHeight, &world.SlaveHeight, &world.HunterHeight})
    *h = std::min(*h, kBandHeight);

  // Whole-number division puts ten successive ticks in one column: 10 to 19 all land on 21.
  const int x = world.GraphTick / 10 + 20;
  s.PutPixel(x, kBugBaseline - world.BugHeight, kBugColour);
  s.PutPixel(x, kCubBaseline - world.CubHeight, kCubColour);
  s.PutPixel(x, kSlaveBaseline - world.SlaveHeight, kSlaveColour);
  s.PutPixel(x, kHunterBaseline - world.HunterHeight, kHunterColour);
  // Runs through the lower three bands and stops at the hunters' baseline, below their graph.
  if (world.Day == 1) s.Line(x, kBugBaseline, x, kHunterBaseline);
}

}  // namespace colony
