#include "colony/hunter.h"

#include <bit>

#include "colony/prey.h"
#include "colony/spawn.h"
#include "colony/world.h"
#include "support/memory_guard.h"
#include "support/neighbourhood.h"

namespace colony {

namespace {
// More white neighbours than this kill a fed hunter.
constexpr int kCrowdingLimit = 3;
}  // namespace

Hunter::Hunter(World& world, std::int16_t y, std::int16_t x, std::int16_t& counter)
    : Creature(y, x, counter) {
  TargetX = x;
  TargetY = y;
  Colour = kHunterColour;
  MatureAge = world.params.HunterMatureAge;
  // The draws for gestation, life span and target share one random generator, so reordering them
  // changes the run that a seed gives.
  Gestation = static_cast<std::int16_t>(world.random.Next(world.params.HunterGestation));
  LifeSpan = static_cast<std::int16_t>(world.random.Next(world.params.HunterLifeSpan));
  ChooseTarget(world);
}

void Hunter::ChooseTarget(World& world) {
  world.PreyList.NearestBug(world, TargetX, TargetY);
}

void Hunter::LookForMate(World& world) {
  if (Fed) {
    const std::uint32_t white = support::NeighbourMask(
        world.screen, X, Y, [](int pixel) { return pixel == kHunterColour; });
    if (white != 0) Mated = true;
    // Age jumps past the range LifeSpan was drawn from, so Live paints the hunter black this tick.
    // Move has already tested the age by then, so Dead is set by the next Move.
    if (std::popcount(white) > kCrowdingLimit)
      Age = static_cast<std::int16_t>(world.params.HunterLifeSpan + 1);
  }
  Fed = false;
}

void Hunter::Breed(World& world) {
  // Move has already cleared Mated and the gestation count, so a litter refused here is lost, not
  // postponed.
  if (support::LowMemory(world.heap)) return;
  const int spread = world.rules.hunter_litter_spread;
  const int litter = world.rules.HunterLitterSize(world.params);
  for (int i = 0; i < litter; ++i) {
    const auto row = static_cast<std::int16_t>(Y - spread + world.random.Next(2 * spread));
    const auto column = static_cast<std::int16_t>(X - spread + world.random.Next(2 * spread));
    Spawn<Hunter>(world, world.HunterList, row, column);
  }
}

void Hunter::CountSelf(World& world) {
  world.HunterCount = static_cast<std::int16_t>(world.HunterCount + 1);
  ++world.true_counts.hunters;
}

void Hunter::Live(World& world) {
  if (world.plain_steps) [[likely]]
    LiveAs<true>(world);
  else
    LiveAs<false>(world);
}

template <bool Plain>
void Hunter::LiveAs(World& world) {
  Put<Plain>(world.screen, X, Y, platform::kBlack);
  MoveAs<Plain>(*this, world);
  Check(world);
  if (Age > LifeSpan) Colour = platform::kBlack;
  Put<Plain>(world.screen, X, Y, Colour);
}

void Hunter::Check(World& world) {
  // Most hunters have no prey beside them, which two tests of the block's rows as words tell.
  // Bugs and cubs differ in their lowest bit only, and one test finds either.
  static_assert((kBugColour | 1) == (kCubColour | 1) && (kSlaveColour | 1) != (kBugColour | 1));
  if (const std::uint8_t* block = world.screen.Block3x3(X, Y)) {
    const support::BlockRows rows(block);
    if (!rows.AnyIs(kBugColour, 1) && !rows.AnyIs(kSlaveColour)) return;
  }
  // The prey colours as a set of bits, so that a pixel is tested without a chain of branches.
  constexpr unsigned kPrey = (1u << kBugColour) | (1u << kCubColour) | (1u << kSlaveColour);
  std::uint32_t prey =
      support::NeighbourMask(world.screen, X, Y, [](int pixel) { return (kPrey >> pixel) & 1; });
  // Marks are made in the order the block is visited, the lowest bit first.
  for (; prey != 0; prey &= prey - 1) {
    const int bit = std::countr_zero(prey);
    SpawnMark(world, static_cast<std::int16_t>(Y + support::MaskDy(bit)),
              static_cast<std::int16_t>(X + support::MaskDx(bit)));
    Idle();
    Fed = true;
  }
}

// The plain step, which a pass in the browser build calls by the member's kind.
template void Hunter::LiveAs<true>(World&);

}  // namespace colony
