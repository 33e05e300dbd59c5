// The 3 x 3 block of pixels around a point: where mates, crowds and prey are looked for.
#pragma once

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

}  // namespace support
