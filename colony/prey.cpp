#include "colony/prey.h"

#include "colony/spawn.h"
#include "colony/world.h"
#include "support/memory_guard.h"
#include "support/neighbourhood.h"

namespace colony {

namespace {

std::int16_t Add16(int a, int b) {
  return static_cast<std::int16_t>(a + b);
}

// Any pixel of `colour` in the 3 x 3 block around (x, y), the centre included.
bool PartnerNear(const platform::Screen& screen, std::int16_t x, std::int16_t y, int colour) {
  bool found = false;
  support::ForEachNeighbour(screen, x, y, [&](int pixel, int, int) { found |= pixel == colour; });
  return found;
}

void CheckForMark(World& world, Creature& prey) {
  prey.Caught = false;
  world.KillMarks.HasMark(prey.X, prey.Y, prey.Caught);
  if (prey.Caught) prey.Dead = true;
}

// The one shape of a prey tick: erase, test for a mark, step, grow up, draw again.
template <class Successor>
void LivePrey(World& world, Creature& prey) {
  world.screen.PutPixel(prey.X, prey.Y, platform::kBlack);
  prey.Check(world);
  prey.Move(world);
  if (prey.Age > prey.LifeSpan) {
    prey.Colour = platform::kBlack;
    if constexpr (!std::is_void_v<Successor>)
      Spawn<Successor>(world, world.PreyList, prey.Y, prey.X);
  }
  if (prey.Caught) prey.Colour = platform::kBlack;
  world.screen.PutPixel(prey.X, prey.Y, prey.Colour);
}

}  // namespace

Bug::Bug(World& world, std::int16_t y, std::int16_t x, std::int16_t& counter)
    : Creature(y, x, counter), HomeY(y), HomeX(x) {
  Colour = kBugColour;
  MatureAge = 999;
  Gestation = 999;
  LifeSpan = static_cast<std::int16_t>(world.random.Next(world.params.BugLifeSpan));
  ChooseTarget(world);
}

void Bug::ChooseTarget(World& world) {
  TargetY = Add16(HomeY - 10, world.random.Next(10));
  TargetX = Add16(HomeX - 10, world.random.Next(10));
}

void Bug::LookForMate(World& world) {
  if (PartnerNear(world.screen, X, Y, kBugColour)) Mated = true;
}

void Bug::CountSelf(World& world) {
  world.BugCount = Add16(world.BugCount, 1);
}
void Bug::Live(World& world) {
  LivePrey<Cub>(world, *this);
}
void Bug::Check(World& world) {
  CheckForMark(world, *this);
}

Cub::Cub(World& world, std::int16_t y, std::int16_t x, std::int16_t& counter)
    : Creature(y, x, counter) {
  Colour = kCubColour;
  MatureAge = 999;
  Gestation = 999;
  LifeSpan = static_cast<std::int16_t>(world.random.Next(world.params.CubLifeSpan));
  ChooseTarget(world);
}

void Cub::ChooseTarget(World& world) {
  TargetX = Add16(100, world.random.Next(300));
  TargetY = Add16(100, world.random.Next(20));
}

void Cub::CountSelf(World& world) {
  world.CubCount = Add16(world.CubCount, 1);
}
void Cub::Live(World& world) {
  LivePrey<Slave>(world, *this);
}
void Cub::Check(World& world) {
  CheckForMark(world, *this);
}

Slave::Slave(World& world, std::int16_t y, std::int16_t x, std::int16_t& counter)
    : Creature(y, x, counter) {
  Colour = kSlaveColour;
  MatureAge = world.params.SlaveMatureAge;
  Gestation = static_cast<std::int16_t>(world.random.Next(world.params.SlaveGestation));
  LifeSpan = static_cast<std::int16_t>(world.random.Next(world.params.SlaveLifeSpan));
  ChooseTarget(world);
}

void Slave::ChooseTarget(World& world) {
  TargetX = Add16(100, world.random.Next(400));
  TargetY = Add16(120, world.random.Next(200));
}

void Slave::LookForMate(World& world) {
  if (PartnerNear(world.screen, X, Y, kSlaveColour)) Mated = true;
}

void Slave::Breed(World& world) {
  if (support::LowMemory(world.heap)) return;
  for (int i = 0; i < world.params.SlaveLitter; ++i) Spawn<Bug>(world, world.PreyList, Y, X);
}

void Slave::CountSelf(World& world) {
  world.SlaveCount = Add16(world.SlaveCount, 1);
}
void Slave::Live(World& world) {
  LivePrey<void>(world, *this);
}
void Slave::Check(World& world) {
  CheckForMark(world, *this);
}

}  // namespace colony
