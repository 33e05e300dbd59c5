/*
 * Sorts draws into step bands, measures distances and writes screen fields. Both band routines
 * share one classifier and differ only in their limits, while numbers are formatted and handed to
 * the label routine. Nothing is kept between calls.
 */
#include "support/numbers.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/screen.h"
#include "support/box.h"

#ifndef SUPPORT_LEAN_BAND_LOW_TOP
#define SUPPORT_LEAN_BAND_LOW_TOP 400
#endif
#ifndef SUPPORT_LEAN_BAND_MID_TOP
#define SUPPORT_LEAN_BAND_MID_TOP 800
#endif

namespace support {

namespace {

// Each top belongs to its own band: with 400 and 800, a draw of 400 gives 0, 401 gives 1 and 801
// gives 2.
std::int16_t Band(platform::Screen& screen, std::int16_t n, int low_top, int mid_top) {
  if (n >= 0 && n <= low_top) return 0;
  if (n > low_top && n <= mid_top) return 1;
  if (n > mid_top && n <= 1000) return 2;
  screen.OutTextXY(50, 10, kCaseError);
  // A draw of -1 comes back as -1, so the result is not limited to 0..2.
  return n;
}

}  // namespace

std::int16_t LeanBand(platform::Screen& screen, std::int16_t n) {
  return Band(screen, n, SUPPORT_LEAN_BAND_LOW_TOP, SUPPORT_LEAN_BAND_MID_TOP);
}

std::int16_t DriftBand(platform::Screen& screen, std::int16_t n) {
  return Band(screen, n, 200, 799);
}

void Distance(std::int32_t& d, std::int16_t a1, std::int16_t a2, std::int16_t b1, std::int16_t b2) {
  // The cast wraps large differences: 30000 - (-30000) becomes -5536.
  const std::int32_t da = static_cast<std::int16_t>(a1 - a2);
  const std::int32_t db = static_cast<std::int16_t>(b1 - b2);
  d = static_cast<std::int32_t>(std::sqrt(static_cast<double>(da * da + db * db)));
}

void DrawLabel(platform::Screen& screen, std::int16_t x, std::int16_t y, std::string_view text) {
  ClearBox(screen, x, y, static_cast<std::int16_t>(x + 100), static_cast<std::int16_t>(y + 10));
  screen.OutTextXY(x, y, text);
}

void DrawNumber(platform::Screen& screen, std::int16_t x, std::int16_t y, std::int16_t n) {
  char digits[8];
  const int length = std::snprintf(digits, sizeof digits, "%d", n);
  DrawLabel(screen, x, y, std::string_view(digits, static_cast<std::size_t>(length)));
}

}  // namespace support
