/*
 * Numbers become text and then take the label's path: blank the box, draw over it.
 */
#include "support/fields.h"

#include <cstdio>

#include "platform/screen.h"
#include "support/box.h"

namespace support {

void DrawLabel(platform::Screen& screen, std::int16_t x, std::int16_t y, std::string_view text) {
  ClearBox(screen, x, y, static_cast<std::int16_t>(x + 100), static_cast<std::int16_t>(y + 10));
  screen.OutTextXY(x, y, text);
}

void DrawNumber(platform::Screen& screen, std::int16_t x, std::int16_t y, std::int16_t n) {
  char digits[8];
  // The longest value, -32768, needs six characters and a terminator, so the text is never cut.
  const int length = std::snprintf(digits, sizeof digits, "%d", n);
  DrawLabel(screen, x, y, std::string_view(digits, static_cast<std::size_t>(length)));
}

}  // namespace support
