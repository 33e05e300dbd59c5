/*
 * Picks one-pixel moves from random draws, so the number and order of draws are part of a seed's
 * result.
 */
#include "colony/stepping.h"

#include "platform/random.h"
#include "support/numbers.h"

namespace colony {

namespace {

std::int16_t StepAxis(platform::Screen& screen, platform::Random& random, std::int16_t c,
                      std::int16_t t) {
  const auto r = static_cast<std::int16_t>(random.Next(1000));
  if (c == t) return static_cast<std::int16_t>(c - 1 + support::DriftBand(screen, r));
  // Band 0 steps toward the target, 1 stays and 2 steps away: from 10 toward 20 that gives 11, 10
  // or 9.
  if (c < t) return static_cast<std::int16_t>(c + 1 - support::LeanBand(screen, r));
  return static_cast<std::int16_t>(c - 1 + support::LeanBand(screen, r));
}

}  // namespace

void StepToward(platform::Screen& screen, platform::Random& random, std::int16_t target_x,
                std::int16_t target_y, std::int16_t& x, std::int16_t& y) {
  x = StepAxis(screen, random, x, target_x);
  y = StepAxis(screen, random, y, target_y);
}

void DiagonalChoice(platform::Random& random, std::int16_t& step_x, std::int16_t& step_y, double a,
                    double b) {
  step_x = 0;
  step_y = 0;
  // With a = 3 and b = 1 a draw below 0.75 sets step_x; step_y has its own draw, so both or
  // neither may be set.
  if ((a + b) * random.NextReal() < a) step_x = 1;
  if ((a + b) * random.NextReal() < b) step_y = 1;
}

}  // namespace colony
