// Blanking a rectangle of the screen through the viewport, which is left as the whole screen.
#pragma once

#include <cstdint>

namespace platform {
class Screen;
}

namespace support {

// Every pixel of (x1, y1)-(x2, y2), corners included, becomes black; afterwards the viewport is
// the whole screen with clipping on.
void ClearBox(platform::Screen& screen, std::int16_t x1, std::int16_t y1, std::int16_t x2,
              std::int16_t y2);

}  // namespace support
