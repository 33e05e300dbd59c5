/*
 * Runs one tick of a prey creature and sets the values each kind is born with. Live picks one of
 * two compiled forms of the same step by world.plain_steps. The step erases the creature, tests it
 * against the kill marks, moves it, spawns the next kind when its life is over and draws it again.
 * Births and targets draw from the shared world.random, so reordering those calls changes the run.
 */
#include "colony/prey.h"

#include <type_traits>

#include "colony/spawn.h"
#include "colony/world.h"
#include "support/memory_guard.h"
#include "support/neighbourhood.h"

namespace colony {

namespace {

// The sum is formed in int and then cut to 16 bits, so 32,767 plus 1 gives -32,768.
std::int16_t Add16(int a, int b) {
  return static_cast<std::int16_t>(a + b);
}

}  // namespace

template <class Self, class Successor>
void PreyKind<Self, Successor>::Live(World& world) {
  if (world.plain_steps) [[likely]]
    LiveAs<true>(world);
  else
    LiveAs<false>(world);
}

template <class Self, class Successor>
template <bool Plain>
void PreyKind<Self, Successor>::LiveAs(World& world) {
  Self& self = static_cast<Self&>(*this);
  // Erased while X and Y still hold the old point; after the move that pixel could no longer be
  // found.
  Put<Plain>(world.screen, X, Y, platform::kBlack);
  self.Self::Check(world);
  MoveAs<Plain>(self, world);
  // The comparison is strict: with a LifeSpan of 10 the creature goes at age 11. Black makes the
  // final Put leave no pixel, and the successor starts on the point reached by this tick's move.
  if (Age > LifeSpan) {
    Colour = platform::kBlack;
    if constexpr (!std::is_void_v<Successor>) Spawn<Successor>(world, world.PreyList, Y, X);
  }
  if (Caught) Colour = platform::kBlack;
  Put<Plain>(world.screen, X, Y, Colour);
}

template <class Self, class Successor>
void PreyKind<Self, Successor>::Check(World& world) {
  // HasMark only ever sets the flag, so it must be cleared first.
  Caught = false;
  world.KillMarks.HasMark(X, Y, Caught);
  if (Caught) Dead = true;
}

Bug::Bug(World& world, std::int16_t y, std::int16_t x, std::int16_t& counter)
    : PreyKind(y, x, counter), HomeY(y), HomeX(x) {
  Colour = kBugColour;
  MatureAge = 999;
  Gestation = 999;
  LifeSpan = static_cast<std::int16_t>(world.random.Next(world.params.BugLifeSpan));
  ChooseTarget(world);
}

void Bug::ChooseTarget(World& world) {
  // With home row 100 the target row is 90 to 99. The row is drawn before the column here, the
  // other way round from the cub and the slave.
  TargetY = Add16(HomeY - 10, world.random.Next(10));
  TargetX = Add16(HomeX - 10, world.random.Next(10));
}

void Bug::CountSelf(World& world) {
  world.BugCount = Add16(world.BugCount, 1);
  ++world.true_counts.bugs;
}

Cub::Cub(World& world, std::int16_t y, std::int16_t x, std::int16_t& counter)
    : PreyKind(y, x, counter) {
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
  ++world.true_counts.cubs;
}

Slave::Slave(World& world, std::int16_t y, std::int16_t x, std::int16_t& counter)
    : PreyKind(y, x, counter) {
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

void Slave::Breed(World& world) {
  // Tested once for the whole litter, before the first bug is spawned.
  if (support::LowMemory(world.heap)) return;
  for (int i = 0; i < world.params.SlaveLitter; ++i) Spawn<Bug>(world, world.PreyList, Y, X);
}

void Slave::CountSelf(World& world) {
  world.SlaveCount = Add16(world.SlaveCount, 1);
  ++world.true_counts.slaves;
}

// Instantiated after the kinds' operations, so that their steps can take them inline.
template class PreyKind<Bug, Cub>;
template class PreyKind<Cub, Slave>;
template class PreyKind<Slave, void>;
// The plain steps, which a pass in the browser build calls by the member's kind.
template void PreyKind<Bug, Cub>::LiveAs<true>(World&);
template void PreyKind<Cub, Slave>::LiveAs<true>(World&);
template void PreyKind<Slave, void>::LiveAs<true>(World&);

}  // namespace colony
