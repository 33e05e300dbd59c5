/*
 * Narrows the viewport so that the clear touches one rectangle only.
 */
#include "support/box.h"

#include "platform/screen.h"

namespace support {

void ClearBox(platform::Screen& screen, std::int16_t x1, std::int16_t y1, std::int16_t x2,
              std::int16_t y2) {
  screen.SetViewport(x1, y1, x2, y2, true);
  screen.ClearViewport();
  // A viewport the caller had set is lost here.
  screen.SetViewport(0, 0, screen.MaxX(), screen.MaxY(), true);
}

}  // namespace support
