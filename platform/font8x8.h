// The 8 x 8 bitmap font: one glyph per Latin-1 code, eight rows, leftmost pixel in the top bit.
// The table is generated from a VGA console font by tools/psf_to_font8x8.py.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

extern const std::array<std::array<std::uint8_t, 8>, 256> kFont8x8;

}  // namespace platform
