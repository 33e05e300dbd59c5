// Small arithmetic and the text and number fields of the screen.
// The band routines turn a draw in 0..999 into a step choice 0, 1 or 2; the lean bands are set at
// build time (SUPPORT_LEAN_BAND_LOW_TOP, SUPPORT_LEAN_BAND_MID_TOP), the drift bands are fixed.
// Fields are 101 x 11 boxes, blanked before each write, drawn in the screen's current settings.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {
class Screen;
}

namespace support {

// Drawn at (50, 10) when a band routine is given a value outside 0..1000.
inline constexpr std::string_view kCaseError = "Case ERROR";

// 0, 1 or 2 by the lean bands; an out-of-range N draws kCaseError and comes back unchanged.
std::int16_t LeanBand(platform::Screen& screen, std::int16_t n);
// 0..200 -> 0, 201..799 -> 1, 800..1000 -> 2; out of range as LeanBand.
std::int16_t DriftBand(platform::Screen& screen, std::int16_t n);

constexpr std::int16_t Sign(std::int16_t n) {
  return n > 0 ? 1 : (n < 0 ? -1 : 0);
}

// d := the truncated square root of (a1 - a2)^2 + (b1 - b2)^2, differences taken in 16 bits.
void Distance(std::int32_t& d, std::int16_t a1, std::int16_t a2, std::int16_t b1, std::int16_t b2);

// Blanks the field (x, y)-(x + 100, y + 10) and writes `text` with its top-left corner at (x, y).
void DrawLabel(platform::Screen& screen, std::int16_t x, std::int16_t y, std::string_view text);
// As DrawLabel, with `n` in decimal (leading minus sign when negative, no padding).
void DrawNumber(platform::Screen& screen, std::int16_t x, std::int16_t y, std::int16_t n);

}  // namespace support
