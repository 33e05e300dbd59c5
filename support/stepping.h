// The one-pixel step primitives and the three-attempt step shared by the colony creatures and
// the foragers. They read the run's random generator and read back pixels; the screen is written
// only by the band routines' error text. What a walker accepts at the end is the caller's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/random.h"
#include "platform/screen.h"
#include "support/bands.h"

namespace support {

// Moves the point (x, y) by -1, 0 or +1 on each axis toward (target_x, target_y): one draw of
// Random(1000) per axis, column first, through the lean bands away from the target and the drift
// bands on it.
void StepToward(platform::Screen& screen, platform::Random& random, std::int16_t target_x,
                std::int16_t target_y, std::int16_t& x, std::int16_t& y,
                const LeanBands& bands = kStandardLeanBands);

// Sets step_x to 1 with chance a / (a + b) and step_y to 1 with chance b / (a + b), independently,
// else 0; a and b are the remaining distances on the two axes (both at least 1).
void DiagonalChoice(platform::Random& random, std::int16_t& step_x, std::int16_t& step_y, double a,
                    double b);

// The attempts as StepAttempts makes them, each drawn through Random one value at a time: the
// way for scripted draws and for bands out of order, and the reference of the quick way.
int StepAttemptsDrawn(platform::Screen& screen, platform::Random& random, std::int16_t target_x,
                      std::int16_t target_y, std::int16_t& x, std::int16_t& y,
                      const LeanBands& bands);
// The same from (x, y), the last candidate and its colour returned: StepAttempts calls it so,
// since in WebAssembly a local whose address a call takes lives in memory for the whole step.
struct AttemptsEnd {
  int pixel;
  std::int16_t x, y;
};
AttemptsEnd StepAttemptsDrawnFrom(platform::Screen& screen, platform::Random& random,
                                  std::int16_t target_x, std::int16_t target_y, std::int16_t x,
                                  std::int16_t y, const LeanBands& bands);

// One axis of StepToward from its draw n in 0..999, with ordered bands, as arithmetic: toward
// the target the step is 1 - lean in the target's direction, on it drift - 1. Which case holds
// changes from step to step, so a branch on it would often be mispredicted.
inline int TowardAxis(int c, int t, int n, const LeanBands& bands) {
  const int lean = (n > bands.low_top) + (n > bands.mid_top);
  const int drift = (n > 200) + (n > 799);
  const int toward = (t > c) - (t < c);
  return c + toward * (1 - lean) + (toward == 0) * (drift - 1);
}

// TowardAxis for every draw, by the way to the target (below, on, above), for one set of ordered
// bands: a step toward the target is one load instead of the bands' comparisons.
class TowardTable {
 public:
  explicit TowardTable(const LeanBands& bands) {
    for (int way = 0; way < 3; ++way)
      for (int n = 0; n < kDraws; ++n)
        steps_[static_cast<std::size_t>(way * kDraws + n)] =
            static_cast<std::int8_t>(TowardAxis(0, way - 1, n, bands));
  }
  // TowardAxis(c, t, n, bands) for n in 0..999.
  int operator()(int c, int t, int n) const {
    const int way = (t > c) - (t < c) + 1;
    return c + steps_[static_cast<std::size_t>(way * kDraws + n)];
  }

 private:
  static constexpr int kDraws = 1000;
  std::array<std::int8_t, 3 * kDraws> steps_;
};

// Whether StepAttemptsPlain may make the attempts: the viewport at the screen's corner, no
// script answering the draws and the bands in order. A caller that makes many steps in which
// none of these can change (a pass over a list) may ask once and call StepAttemptsPlain.
inline bool PlainAttempts(const platform::Screen& screen, const platform::Random& random,
                          const LeanBands& bands) {
  return screen.WholeViewPixels() != nullptr && !random.Scripted() &&
         bands.low_top <= bands.mid_top;
}

// StepAttempts once PlainAttempts holds, reading the screen's `pixels` (Screen::Pixels), with
// `toward(c, t, n)` giving TowardAxis(c, t, n, bands) (a TowardTable of the bands does).
template <class Toward>
[[gnu::always_inline]] inline int StepAttemptsPlain(const std::uint8_t* pixels,
                                                    platform::Random& random, std::int16_t target_x,
                                                    std::int16_t target_y, std::int16_t& x,
                                                    std::int16_t& y, const Toward& toward_axis) {
  using platform::Random;
  Random::State state = random.state();
  const int tx = target_x, ty = target_y;
  int cx = x, cy = y;
  const auto toward = [&]() __attribute__((always_inline)) {
    const int n_x = Random::IntFrom(state, 1000);
    const int n_y = Random::IntFrom(state, 1000);
    cx = static_cast<std::int16_t>(toward_axis(cx, tx, n_x));
    cy = static_cast<std::int16_t>(toward_axis(cy, ty, n_y));
  };
  const auto diagonal_or_toward = [&]() __attribute__((always_inline)) {
    if (cx == tx || cy == ty) {
      toward();
      return;
    }
    const auto dx = static_cast<std::int16_t>(tx - cx);
    const auto dy = static_cast<std::int16_t>(ty - cy);
    const double a = dx < 0 ? -dx : dx, b = dy < 0 ? -dy : dy;
    // sum * RealOf(output) < a, with the power of two of RealOf moved onto the sum: both
    // products are the same exact product rounded once, so the comparison is the same.
    const double scaled_sum = (a + b) * 0x1.0p-53;
    const int step_x = scaled_sum * static_cast<double>(Random::Top53(state.Next64())) < a;
    const int step_y = scaled_sum * static_cast<double>(Random::Top53(state.Next64())) < b;
    // A step goes the way of its axis' sign (on a distance of 0 none is taken).
    cx = static_cast<std::int16_t>(cx + (dx > 0 ? step_x : -step_x));
    cy = static_cast<std::int16_t>(cy + (dy > 0 ? step_y : -step_y));
  };
  // GetPixel's answer with the viewport at the corner: off the screen reads as free ground.
  const auto read = [&]() __attribute__((always_inline)) {
    using platform::Screen;
    if (static_cast<unsigned>(cx) >= Screen::kWidth || static_cast<unsigned>(cy) >= Screen::kHeight)
      return 0;
    return int{pixels[cy * Screen::kWidth + cx]};
  };
  diagonal_or_toward();
  int pixel = read();
  if (pixel != platform::kBlack) {
    diagonal_or_toward();
    pixel = read();
    if (pixel != platform::kBlack) {
      toward();
      pixel = read();
    }
  }
  random.state() = state;
  x = static_cast<std::int16_t>(cx);
  y = static_cast<std::int16_t>(cy);
  return pixel;
}

// Up to three attempts to find a free (black) pixel on the way from (x, y) to the target. Each
// attempt goes on from the previous, refused candidate: the first two use the diagonal choice
// unless the candidate shares a row or column with the target, the third always StepToward.
// Leaves the last candidate in (x, y) and returns the colour read there.
// Inline, so that a creature's step keeps its candidate, its target and the generator's state in
// registers: the draws come from a copy of the state, which is only stored back at the end. The
// three attempts are written out one after the other (no attempt counter to keep), and with the
// viewport at the screen's corner the candidate is read straight from the pixels.
// Always inline: clang (and so the browser build) would otherwise keep it out of line.
[[gnu::always_inline]] inline int StepAttempts(platform::Screen& screen, platform::Random& random,
                                               std::int16_t target_x, std::int16_t target_y,
                                               std::int16_t& x, std::int16_t& y,
                                               const LeanBands& bands = kStandardLeanBands) {
  if (!PlainAttempts(screen, random, bands)) [[unlikely]] {
    const AttemptsEnd end = StepAttemptsDrawnFrom(screen, random, target_x, target_y, x, y, bands);
    x = end.x;
    y = end.y;
    return end.pixel;
  }
  const auto toward = [&](int c, int t, int n) { return TowardAxis(c, t, n, bands); };
  return StepAttemptsPlain(screen.Pixels(), random, target_x, target_y, x, y, toward);
}

}  // namespace support
