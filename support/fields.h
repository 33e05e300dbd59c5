// The text and number fields of the screen: 101 x 11 boxes, blanked before each write and drawn
// in the screen's current text settings and colour.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {
class Screen;
}

namespace support {

// Blanks the field (x, y)-(x + 100, y + 10) and writes `text` with its top-left corner at (x, y).
void DrawLabel(platform::Screen& screen, std::int16_t x, std::int16_t y, std::string_view text);
// As DrawLabel, with `n` in decimal (leading minus sign when negative, no padding).
void DrawNumber(platform::Screen& screen, std::int16_t x, std::int16_t y, std::int16_t n);

}  // namespace support
