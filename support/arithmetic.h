// The small arithmetic of steps and sight: the sign of a difference and the integer distance of
// two points.
#pragma once

#include <cstdint>

namespace support {

constexpr std::int16_t Sign(std::int16_t n) {
  return n > 0 ? 1 : (n < 0 ? -1 : 0);
}

// d := the truncated square root of (a1 - a2)^2 + (b1 - b2)^2, differences taken in 16 bits.
void Distance(std::int32_t& d, std::int16_t a1, std::int16_t a2, std::int16_t b1, std::int16_t b2);

}  // namespace support
