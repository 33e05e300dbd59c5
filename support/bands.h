// The step bands: a draw in 0..999 turned into a step choice 0, 1 or 2.
// The drift bands (used on the target) are fixed; the lean bands (used away from it) are a
// value, because the fixed-parameter colony leans harder toward its targets.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {
class Screen;
}

namespace support {

// Drawn at (50, 10) when a band routine is given a value outside 0..1000.
inline constexpr std::string_view kCaseError = "Case ERROR";

// Lean bands: 0..low_top -> 0, low_top + 1..mid_top -> 1, mid_top + 1..1000 -> 2.
struct LeanBands {
  std::int16_t low_top;
  std::int16_t mid_top;
};
// The bands of the colony and of forage.
inline constexpr LeanBands kStandardLeanBands{400, 800};

// 0, 1 or 2 by `bands`; an out-of-range N draws kCaseError and comes back unchanged.
std::int16_t LeanBand(platform::Screen& screen, std::int16_t n,
                      const LeanBands& bands = kStandardLeanBands);
// 0..200 -> 0, 201..799 -> 1, 800..1000 -> 2; out of range as LeanBand.
std::int16_t DriftBand(platform::Screen& screen, std::int16_t n);

}  // namespace support
