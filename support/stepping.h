// The one-pixel step primitives and the three-attempt step shared by the colony creatures and
// the foragers. They read the run's random generator and read back pixels; the screen is written
// only by the band routines' error text. What a walker accepts at the end is the caller's.
#pragma once

#include <cstdint>

#include "support/bands.h"

namespace platform {
class Random;
class Screen;
}  // namespace platform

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

// Up to three attempts to find a free (black) pixel on the way from (x, y) to the target. Each
// attempt goes on from the previous, refused candidate: the first two use the diagonal choice
// unless the candidate shares a row or column with the target, the third always StepToward.
// Leaves the last candidate in (x, y) and returns the colour read there.
int StepAttempts(platform::Screen& screen, platform::Random& random, std::int16_t target_x,
                 std::int16_t target_y, std::int16_t& x, std::int16_t& y,
                 const LeanBands& bands = kStandardLeanBands);

}  // namespace support
