// The 3 x 3 block of pixels around a point: where mates, crowds and prey are looked for.
#pragma once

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

// Whether any of the nine pixels has `colour` (0..15), the centre included. Away from the edges
// each row's three bytes make one word, in which a byte equal to `colour` becomes a zero byte,
// found without a branch per pixel: six loads and one test instead of nine of each.
[[gnu::always_inline]] inline bool AnyNeighbourIs(const platform::Screen& screen, int x, int y,
                                                  int colour) {
  if (const std::uint8_t* block = screen.Block3x3(x, y)) {
    constexpr int kRow = platform::Screen::kWidth;
    const std::uint32_t pattern = 0x010101u * static_cast<std::uint32_t>(colour);
    const auto zero_byte = [&](int r) {
      const std::uint8_t* p = block + r * kRow;
      std::uint16_t pair;
      std::memcpy(&pair, p, sizeof pair);
      const std::uint32_t v = (pair | static_cast<std::uint32_t>(p[2]) << 16) ^ pattern;
      return (v - 0x010101u) & ~v & 0x808080u;
    };
    return (zero_byte(0) | zero_byte(1) | zero_byte(2)) != 0;
  }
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
