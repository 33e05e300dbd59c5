// The one-pixel step primitives shared by the colony creatures and the foragers.
// Both read the run's random generator; the screen is only needed for the band routines' error
// text. Neither looks at what lies on the screen: the obstacle test is the caller's.
#pragma once

#include <cstdint>

namespace platform {
class Random;
class Screen;
}  // namespace platform

namespace colony {

// Moves the point (x, y) by -1, 0 or +1 on each axis toward (target_x, target_y): one draw of
// Random(1000) per axis, column first, through the lean bands away from the target and the drift
// bands on it.
void StepToward(platform::Screen& screen, platform::Random& random, std::int16_t target_x,
                std::int16_t target_y, std::int16_t& x, std::int16_t& y);

// Sets step_x to 1 with chance a / (a + b) and step_y to 1 with chance b / (a + b), independently,
// else 0; a and b are the remaining distances on the two axes (both at least 1).
void DiagonalChoice(platform::Random& random, std::int16_t& step_x, std::int16_t& step_y, double a,
                    double b);

}  // namespace colony
