#include "support/bands.h"

#include "platform/screen.h"

namespace support {

namespace {

std::int16_t Band(platform::Screen& screen, std::int16_t n, int low_top, int mid_top) {
  // Ordered bands and a draw in range, the only case a run meets, are counted without a branch
  // on the draw; anything else takes the general way below.
  if (low_top <= mid_top && n >= 0 && n <= 1000) [[likely]]
    return static_cast<std::int16_t>((n > low_top) + (n > mid_top));
  if (n >= 0 && n <= low_top) return 0;
  if (n > low_top && n <= mid_top) return 1;
  if (n > mid_top && n <= 1000) return 2;
  screen.OutTextXY(50, 10, kCaseError);
  return n;
}

}  // namespace

std::int16_t LeanBand(platform::Screen& screen, std::int16_t n, const LeanBands& bands) {
  return Band(screen, n, bands.low_top, bands.mid_top);
}

std::int16_t DriftBand(platform::Screen& screen, std::int16_t n) {
  return Band(screen, n, 200, 799);
}

}  // namespace support
