/*
 * Moves a point toward a target by random one-pixel steps, trying again while the pixel it lands
 * on is not black. StepAttemptsDrawn picks a diagonal choice or StepToward for each attempt, and
 * both take their draws from the shared generator. The number and order of those draws are part of
 * the result: changing either alters everything the generator yields afterwards.
 */
#include "support/stepping.h"

#include <cstdlib>

#include "platform/random.h"
#include "platform/screen.h"
#include "support/arithmetic.h"

namespace support {

namespace {

// The draw comes before the cases, so each axis uses exactly one. With the standard bands, c = 10
// and t = 20, a draw of 300 gives 11, 500 stays at 10 and 900 steps back to 9.
std::int16_t StepAxis(platform::Screen& screen, platform::Random& random, std::int16_t c,
                      std::int16_t t, const LeanBands& bands) {
  const auto r = static_cast<std::int16_t>(random.Next(1000));
  if (c == t) return static_cast<std::int16_t>(c - 1 + DriftBand(screen, r));
  if (c < t) return static_cast<std::int16_t>(c + 1 - LeanBand(screen, r, bands));
  return static_cast<std::int16_t>(c - 1 + LeanBand(screen, r, bands));
}

}  // namespace

void StepToward(platform::Screen& screen, platform::Random& random, std::int16_t target_x,
                std::int16_t target_y, std::int16_t& x, std::int16_t& y, const LeanBands& bands) {
  x = StepAxis(screen, random, x, target_x, bands);
  y = StepAxis(screen, random, y, target_y, bands);
}

void DiagonalChoice(platform::Random& random, std::int16_t& step_x, std::int16_t& step_y, double a,
                    double b) {
  // Both draws are taken whatever the first gives; the comparisons become flags without a
  // branch, because their outcome is as unpredictable as the draws themselves.
  const double sum = a + b;
  // With a = 30 and b = 10, draws of 0.7 and 0.3 compare 28 < 30 and 12 < 10, so only x steps;
  // both flags can also come out 0.
  const double r1 = random.NextReal();
  const double r2 = random.NextReal();
  step_x = static_cast<std::int16_t>(sum * r1 < a);
  step_y = static_cast<std::int16_t>(sum * r2 < b);
}

// Scripted draws and bands out of order take this way; it is the reference of the quick way.
int StepAttemptsDrawn(platform::Screen& screen, platform::Random& random, std::int16_t target_x,
                      std::int16_t target_y, std::int16_t& x, std::int16_t& y,
                      const LeanBands& bands) {
  int attempts = 0;
  int pixel;
  do {
    if (x == target_x || y == target_y || attempts > 1) {
      StepToward(screen, random, target_x, target_y, x, y, bands);
    } else {
      // Neither difference is zero here, as a shared row or column took the other branch; a zero
      // distance would never let its axis step.
      const auto dx = static_cast<std::int16_t>(target_x - x);
      const auto dy = static_cast<std::int16_t>(target_y - y);
      std::int16_t step_x, step_y;
      DiagonalChoice(random, step_x, step_y, std::abs(dx), std::abs(dy));
      x = static_cast<std::int16_t>(x + Sign(dx) * step_x);
      y = static_cast<std::int16_t>(y + Sign(dy) * step_y);
    }
    ++attempts;
    // The count is already raised when the loop tests it, so a third refused pixel ends the loop
    // and its colour is returned.
    pixel = screen.GetPixel(x, y);
  } while (pixel != platform::kBlack && attempts <= 2);
  return pixel;
}

AttemptsEnd StepAttemptsDrawnFrom(platform::Screen& screen, platform::Random& random,
                                  std::int16_t target_x, std::int16_t target_y, std::int16_t x,
                                  std::int16_t y, const LeanBands& bands) {
  // x and y are this function's own copies, updated through references; the caller's point stays
  // as it was until it stores the result.
  const int pixel = StepAttemptsDrawn(screen, random, target_x, target_y, x, y, bands);
  return {pixel, x, y};
}

}  // namespace support
