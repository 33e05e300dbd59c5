#include "colony/creature.h"

#include "colony/world.h"
#include "support/stepping.h"

namespace colony {

Creature::Creature(std::int16_t y, std::int16_t x, std::int16_t& counter)
    : Id(counter), Y(y), X(x) {
  counter = static_cast<std::int16_t>(counter + 1);
}

void Creature::Move(World& world) {
  std::int16_t cand_x = X, cand_y = Y;
  const bool started_on_target = AtTarget();
  const std::int16_t tx = TargetX, ty = TargetY;

  Age = static_cast<std::int16_t>(Age + 1);
  if (Age > LifeSpan) Dead = true;
  if (Age > MatureAge) LookForMate(world);
  if (Mated) GestationCount = static_cast<std::int16_t>(GestationCount + 1);
  if (GestationCount > Gestation) {
    GestationCount = 0;
    Mated = false;
    Breed(world);
  }

  const int pixel = support::StepAttempts(world.screen, world.random, tx, ty, cand_x, cand_y,
                                          world.rules.lean_bands);
  if (pixel == platform::kBlack) {
    // The target is re-chosen only after a free step from it, so arriving costs one tick.
    if (started_on_target) ChooseTarget(world);
    X = cand_x;
    Y = cand_y;
  }
}

}  // namespace colony
