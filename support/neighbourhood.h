// The 3 x 3 block of pixels around a point: where mates, crowds and prey are looked for.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/screen.h"

namespace support {

// Calls visit(colour, dx, dy) for the nine pixels (x + dx, y + dy), dx and dy each -1, 0, +1,
// columns outer and rows inner; the centre is included.
template <class Visit>
void ForEachNeighbour(const platform::Screen& screen, int x, int y, Visit&& visit) {
  // Away from the edges the nine pixels are read straight from the rows, with no bounds tests.
  if (const std::uint8_t* block = screen.Block3x3(x, y)) {
    constexpr int kRow = platform::Screen::kWidth;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) visit(int{block[(dy + 1) * kRow + dx + 1]}, dx, dy);
    return;
  }
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) visit(screen.GetPixel(x + dx, y + dy), dx, dy);
}

// The nine pixels' answers to match(colour) as bits, in the order ForEachNeighbour visits them:
// bit (dx + 1) * 3 + (dy + 1). Gathered without a branch on the pixels, whose colours a branch
// could not predict.
template <class Match>
std::uint32_t NeighbourMask(const platform::Screen& screen, int x, int y, Match&& match) {
  std::uint32_t mask = 0;
  ForEachNeighbour(screen, x, y, [&](int pixel, int dx, int dy) {
    mask |= static_cast<std::uint32_t>(match(pixel)) << ((dx + 1) * 3 + (dy + 1));
  });
  return mask;
}

// The rows of a 3 x 3 block as words, for tests of all nine pixels at once: each row is read as
// four bytes (Block3x3), and a byte equal to a colour becomes a zero byte, found without a
// branch per pixel. The word's fourth byte, beyond the block, is left out of every test.
struct BlockRows {
  // The block's three bytes of a word: its low three on a little-endian machine.
  static constexpr std::uint32_t kOnes =
      std::endian::native == std::endian::little ? 0x00010101u : 0x01010100u;
  std::uint32_t row[3];
  explicit BlockRows(const std::uint8_t* block) {
    for (int r = 0; r < 3; ++r) std::memcpy(&row[r], block + r * platform::Screen::kWidth, 4);
  }
  // Non-zero when a pixel of row r has `colour` (0..15), its bits `ignored` left out of the
  // comparison (so that with ignored 1 colours 2 and 3 are found alike).
  std::uint32_t Has(int r, int colour, int ignored = 0) const {
    const std::uint32_t spread = 0x01010101u * static_cast<std::uint32_t>(ignored);
    const std::uint32_t v =
        (row[r] | spread) ^ (0x01010101u * static_cast<std::uint32_t>(colour) | spread);
    return (v - kOnes) & ~v & (kOnes << 7);
  }
  bool AnyIs(int colour, int ignored = 0) const {
    return (Has(0, colour, ignored) | Has(1, colour, ignored) | Has(2, colour, ignored)) != 0;
  }
};

// Whether any of the nine pixels has `colour` (0..15), the centre included: three loads and one
// test away from the edges instead of nine of each.
[[gnu::always_inline]] inline bool AnyNeighbourIs(const platform::Screen& screen, int x, int y,
                                                  int colour) {
  if (const std::uint8_t* block = screen.Block3x3(x, y)) return BlockRows(block).AnyIs(colour);
  std::uint32_t mask = 0;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) mask |= screen.GetPixel(x + dx, y + dy) == colour;
  return mask != 0;
}

// The offset (dx, dy) of bit `bit` of a NeighbourMask.
constexpr int MaskDx(int bit) {
  return bit / 3 - 1;
}
constexpr int MaskDy(int bit) {
  return bit % 3 - 1;
}

}  // namespace support
