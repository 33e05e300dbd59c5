// The base of the four colony kinds: the fields every individual has and its one shared
// behaviour, Move, the step of a tick with its ageing, mating and gestation bookkeeping.
// Each kind supplies the virtual operations; the world (screen, random generator, heap, lists
// and counters) is passed in, never kept. Lists own creatures; a creature keeps no references.
#pragma once

#include <cstdint>

#include "colony/world.h"
#include "support/stepping.h"

namespace colony {

// Builds an individual with nothing drawn and every field zero, for a saved state to fill in.
struct Restoring {};

class Creature {
 public:
  // The base Init: Id := counter, position, Age and GestationCount 0, all flags false; then the
  // counter goes up by one. Each kind sets its colour, target, spans and gestation after this.
  Creature(std::int16_t y, std::int16_t x, std::int16_t& counter);
  explicit Creature(Restoring) : Id(0), Y(0), X(0) {}
  // Done: nothing of its own; lists release the whole individual through the base type.
  virtual ~Creature() = default;
  Creature& operator=(const Creature&) = delete;

  // Virtual operations, in this order.
  virtual void ChooseTarget(World& world) = 0;
  virtual void LookForMate(World& world) = 0;
  virtual void Breed(World& world) = 0;
  virtual void CountSelf(World& world) = 0;
  virtual void Idle() {}
  virtual void Live(World& world) = 0;
  virtual void Check(World& world) = 0;

  bool AtTarget() const { return X == TargetX && Y == TargetY; }
  // One tick's step, called by Live after the creature's own pixel has been erased: ageing,
  // death flag, mating, gestation and breeding, then up to three attempts on read-back pixels.
  void Move(World& world) { MoveAs(*this, world); }

  std::int16_t Id;
  std::int16_t Y;
  std::uint16_t Colour = 0;
  std::int16_t X;
  std::int16_t TargetY = 0;
  std::int16_t TargetX = 0;
  std::int16_t Age = 0;
  std::int16_t LifeSpan = 0;
  std::int16_t MatureAge = 0;
  bool Mated = false;
  std::int16_t GestationCount = 0;
  std::int16_t Gestation = 0;
  bool Dead = false;
  bool Caught = false;
  bool Fed = false;

 protected:
  // Only for a list moving its members within its own storage (CreatureList's relocation).
  Creature(const Creature&) = default;
  // Move with the kind's operations called as Self's: a final kind has them called directly,
  // inline, instead of through the virtual table. Plain: the step may take the plain way
  // without asking (World::plain_steps is set).
  template <bool Plain = false, class Self>
  static void MoveAs(Self& self, World& world);
  // PutPixel, or with Plain the same without the viewport's tests.
  template <bool Plain>
  static void Put(platform::Screen& screen, int x, int y, int colour) {
    if constexpr (Plain)
      screen.PutPixelWhole(x, y, colour);
    else
      screen.PutPixel(x, y, colour);
  }
};

template <bool Plain, class Self>
void Creature::MoveAs(Self& self, World& world) {
  std::int16_t cand_x = self.X, cand_y = self.Y;
  const bool started_on_target = self.AtTarget();
  const std::int16_t tx = self.TargetX, ty = self.TargetY;

  self.Age = static_cast<std::int16_t>(self.Age + 1);
  if (self.Age > self.LifeSpan) self.Dead = true;
  if (self.Age > self.MatureAge) self.LookForMate(world);
  if (self.Mated) self.GestationCount = static_cast<std::int16_t>(self.GestationCount + 1);
  if (self.GestationCount > self.Gestation) {
    self.GestationCount = 0;
    self.Mated = false;
    self.Breed(world);
  }

  const int pixel = Plain ? support::StepAttemptsPlain(world.screen.Pixels(), world.random, tx, ty,
                                                       cand_x, cand_y, world.toward)
                          : support::StepAttempts(world.screen, world.random, tx, ty, cand_x,
                                                  cand_y, world.rules.lean_bands);
  if (pixel == platform::kBlack) {
    // The target is re-chosen only after a free step from it, so arriving costs one tick.
    if (started_on_target) self.ChooseTarget(world);
    self.X = cand_x;
    self.Y = cand_y;
  }
}

}  // namespace colony
