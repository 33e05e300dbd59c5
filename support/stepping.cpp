#include "support/stepping.h"

#include <cstdlib>

#include "platform/random.h"
#include "platform/screen.h"
#include "support/arithmetic.h"

namespace support {

namespace {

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
  const double r1 = random.NextReal();
  const double r2 = random.NextReal();
  step_x = static_cast<std::int16_t>(sum * r1 < a);
  step_y = static_cast<std::int16_t>(sum * r2 < b);
}

namespace {

// The attempts as StepAttempts makes them, each drawn through Random one value at a time: the
// way for scripted draws and for bands out of order, and the reference of the quick way.
int StepAttemptsDrawn(platform::Screen& screen, platform::Random& random, std::int16_t target_x,
                      std::int16_t target_y, std::int16_t& x, std::int16_t& y,
                      const LeanBands& bands) {
  int attempts = 0;
  int pixel;
  do {
    if (x == target_x || y == target_y || attempts > 1) {
      StepToward(screen, random, target_x, target_y, x, y, bands);
    } else {
      const auto dx = static_cast<std::int16_t>(target_x - x);
      const auto dy = static_cast<std::int16_t>(target_y - y);
      std::int16_t step_x, step_y;
      DiagonalChoice(random, step_x, step_y, std::abs(dx), std::abs(dy));
      x = static_cast<std::int16_t>(x + Sign(dx) * step_x);
      y = static_cast<std::int16_t>(y + Sign(dy) * step_y);
    }
    ++attempts;
    pixel = screen.GetPixel(x, y);
  } while (pixel != platform::kBlack && attempts <= 2);
  return pixel;
}

// One axis of StepToward from its draw n in 0..999, with ordered bands, without a branch.
int TowardAxis(int c, int t, int n, const LeanBands& bands) {
  const int lean = (n > bands.low_top) + (n > bands.mid_top);
  const int drift = (n > 200) + (n > 799);
  const int off = c < t ? c + 1 - lean : c - 1 + lean;
  return c == t ? c - 1 + drift : off;
}

}  // namespace

int StepAttempts(platform::Screen& screen, platform::Random& random, std::int16_t target_x,
                 std::int16_t target_y, std::int16_t& x, std::int16_t& y, const LeanBands& bands) {
  if (random.Scripted() || bands.low_top > bands.mid_top) [[unlikely]]
    return StepAttemptsDrawn(screen, random, target_x, target_y, x, y, bands);
  // The generator's state is copied for the attempts, so that it stays in registers instead of
  // going through memory at every draw; the draws are those Next and NextReal would make.
  using platform::Random;
  Random::State state = random.state();
  int cx = x, cy = y;
  int pixel;
  for (int attempt = 0;; ++attempt) {
    if (cx == target_x || cy == target_y || attempt > 1) {
      const int n_x = Random::IntFrom(state, 1000);
      const int n_y = Random::IntFrom(state, 1000);
      cx = static_cast<std::int16_t>(TowardAxis(cx, target_x, n_x, bands));
      cy = static_cast<std::int16_t>(TowardAxis(cy, target_y, n_y, bands));
    } else {
      const auto dx = static_cast<std::int16_t>(target_x - cx);
      const auto dy = static_cast<std::int16_t>(target_y - cy);
      const double a = std::abs(dx), b = std::abs(dy);
      const double sum = a + b;
      const double r_x = Random::RealOf(state.Next64());
      const double r_y = Random::RealOf(state.Next64());
      cx = static_cast<std::int16_t>(cx + Sign(dx) * (sum * r_x < a));
      cy = static_cast<std::int16_t>(cy + Sign(dy) * (sum * r_y < b));
    }
    pixel = screen.GetPixel(cx, cy);
    if (pixel == platform::kBlack || attempt == 2) break;
  }
  random.state() = state;
  x = static_cast<std::int16_t>(cx);
  y = static_cast<std::int16_t>(cy);
  return pixel;
}

}  // namespace support
