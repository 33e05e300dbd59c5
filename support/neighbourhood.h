// The 3 x 3 block of pixels around a point: where mates, crowds and prey are looked for.
#pragma once

#include <cstdint>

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

// The offset (dx, dy) of bit `bit` of a NeighbourMask.
constexpr int MaskDx(int bit) {
  return bit / 3 - 1;
}
constexpr int MaskDy(int bit) {
  return bit % 3 - 1;
}

}  // namespace support
