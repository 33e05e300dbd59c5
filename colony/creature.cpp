#include "colony/creature.h"

#include <cstdlib>

#include "colony/stepping.h"
#include "colony/world.h"
#include "support/numbers.h"

namespace colony {

Creature::Creature(std::int16_t y, std::int16_t x, std::int16_t& counter)
    : Id(counter), Y(y), X(x) {
  counter = static_cast<std::int16_t>(counter + 1);
}

void Creature::Move(World& world) {
  platform::Screen& screen = world.screen;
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

  // The candidate carries over from one blocked attempt to the next.
  int attempts = 0;
  int pixel;
  do {
    if (cand_x == tx || cand_y == ty || attempts > 1) {
      StepToward(screen, world.random, tx, ty, cand_x, cand_y);
    } else {
      std::int16_t step_x, step_y;
      DiagonalChoice(world.random, step_x, step_y, std::abs(static_cast<std::int16_t>(tx - cand_x)),
                     std::abs(static_cast<std::int16_t>(ty - cand_y)));
      cand_x = static_cast<std::int16_t>(
          cand_x + support::Sign(static_cast<std::int16_t>(tx - cand_x)) * step_x);
      cand_y = static_cast<std::int16_t>(
          cand_y + support::Sign(static_cast<std::int16_t>(ty - cand_y)) * step_y);
    }
    ++attempts;
    pixel = screen.GetPixel(cand_x, cand_y);
  } while (pixel != 0 && attempts <= 2);

  if (pixel == 0) {
    // The target is re-chosen only after a free step from it, so arriving costs one tick.
    if (started_on_target) ChooseTarget(world);
    X = cand_x;
    Y = cand_y;
  }
}

}  // namespace colony
