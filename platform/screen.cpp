/*
 * Draws lines, circles and text into an array of colour indices, and hashes, saves and restores
 * that array. Lines, circles and stroked text reach it through PutPixel, which applies the
 * viewport's origin and clips; bitmap text does too, apart from a fast path that writes whole
 * glyph rows. The setters leave state that later drawing calls read, so colour, style and viewport
 * have to be set first. SetViewport also derives the clip bounds and whole_view_, the flag that
 * opens the fast paths.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/font8x8.h"
#include "platform/state.h"
#include "platform/stroke_font.h"

namespace platform {

const std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {
// Two pixels on, two off: the usual dotted pattern, one bit per pixel along the line.
constexpr std::uint16_t kDottedPattern = 0xCCCC;

// For each glyph row (its leftmost pixel in bit 7), the eight pixels' bytes: 0xFF where the row
// has its pixel, 0 elsewhere.
constexpr std::array<std::array<std::uint8_t, 8>, 256> kRowMasks = [] {
  std::array<std::array<std::uint8_t, 8>, 256> masks{};
  // Row 0xA0, for example, gives FF 00 FF 00 00 00 00 00: bytes in screen order, left to right.
  for (int bits = 0; bits < 256; ++bits)
    for (int col = 0; col < 8; ++col) masks[bits][col] = (bits & (0x80 >> col)) != 0 ? 0xFF : 0;
  return masks;
}();
}  // namespace

Screen::Screen() = default;

void Screen::Clear() {
  // Covers the four bytes past the last pixel as well, which keeps them 0.
  pixels_.fill(Stored{0});
}

std::uint64_t Screen::Hash() const {
  std::uint64_t h = 1469598103934665603ull;
  const std::uint8_t* pixels = Pixels();
  for (std::size_t i = 0; i < kPixels; ++i) {
    h ^= pixels[i];
    h *= 1099511628211ull;
  }
  return h;
}

// The order and widths here must match LoadState. The clip bounds and whole_view_ are left out
// because SetViewport works them out again.
void Screen::SaveState(StateWriter& out) const {
  out.Tag("SCRN");
  out.U8(colour_);
  out.U8(line_style_ == LineStyle::kDotted ? 1 : 0);
  out.U8(static_cast<std::uint8_t>(thickness_));
  out.U8(static_cast<std::uint8_t>(font_));
  out.U16(static_cast<std::uint16_t>(text_size_));
  for (int v : {view_left_, view_top_, view_right_, view_bottom_})
    out.I16(static_cast<std::int16_t>(v));
  out.Bool(clip_);
  out.Bytes({Pixels(), kPixels});
}

void Screen::LoadState(StateReader& in) {
  in.Tag("SCRN");
  const int colour = in.U8();
  const int style = in.U8();
  const int thickness = in.U8();
  const int font = in.U8();
  const int size = in.U16();
  int view[4];
  for (int& v : view) v = in.I16();
  const bool clip = in.Bool();
  // Checked here because the setters would quietly mask or replace such values. No member has
  // changed yet at this point.
  if (colour > 15 || style > 1 || (thickness != kNormalWidth && thickness != kThickWidth) ||
      size < 1)
    in.Fail("a drawing state the screen never has");
  const auto pixels = in.Bytes(kPixels);
  for (std::uint8_t p : pixels)
    if (p > 15) in.Fail("a pixel of colour " + std::to_string(p));
  std::memcpy(pixels_.data(), pixels.data(), kPixels);
  SetColour(colour);
  SetLineStyle(style == 1 ? LineStyle::kDotted : LineStyle::kSolid, thickness);
  SetTextStyle(font, kHorizontal, size);
  SetViewport(view[0], view[1], view[2], view[3], clip);
}

void Screen::SetLineStyle(LineStyle style, int thickness) {
  line_style_ = style;
  thickness_ = thickness == kThickWidth ? kThickWidth : kNormalWidth;
}

// Bresenham's line, both ends included; equal ends give one point. From (0,0) to (4,2), err starts
// at 4 - 2 = 2 and the points are (0,0), (1,1), (2,1), (3,2), (4,2).
void Screen::DrawThinLine(int x1, int y1, int x2, int y2) {
  const std::uint16_t pattern = line_style_ == LineStyle::kDotted ? kDottedPattern : 0xFFFF;
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (int i = 0;; ++i) {
    // The pattern advances with each step, even where PutPixel drops the pixel, so clipping does
    // not shift the dots.
    if (pattern & (0x8000 >> (i & 15))) PutPixel(x1, y1, colour_);
    if (x1 == x2 && y1 == y2) break;
    // Both tests below use this one value, taken before err changes, so a single step can move in
    // x and y together.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void Screen::Line(int x1, int y1, int x2, int y2) {
  if (thickness_ != kThickWidth) {
    DrawThinLine(x1, y1, x2, y2);
    return;
  }
  // A thick line is three parallel thin ones, offset across the line's main direction.
  const bool mostly_horizontal = std::abs(x2 - x1) >= std::abs(y2 - y1);
  // Each of the three lines starts its pattern afresh, so the dots line up across the thickness.
  for (int d = -1; d <= 1; ++d) {
    if (mostly_horizontal)
      DrawThinLine(x1, y1 + d, x2, y2 + d);
    else
      DrawThinLine(x1 + d, y1, x2 + d, y2);
  }
}

void Screen::Circle(int cx, int cy, int radius) {
  if (radius < 0) return;
  if (thickness_ == kThickWidth) {
    // Every pixel whose centre lies within 1.5 of the radius: a band three pixels wide with no
    // holes, so that circles two pixels apart merge into one solid ring.
    const int outer = radius + 2;
    const double lo = (radius - 1.5) * (radius - 1.5), hi = (radius + 1.5) * (radius + 1.5);
    for (int dy = -outer; dy <= outer; ++dy) {
      for (int dx = -outer; dx <= outer; ++dx) {
        const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
        // Below radius 2 the inner bound is dropped, or the centre would stay empty: radius 1 has
        // lo = 0.25, which rejects d2 = 0. Radius 0 becomes a 3 x 3 block.
        if ((radius < 2 || d2 >= lo) && d2 < hi) PutPixel(cx + dx, cy + dy, colour_);
      }
    }
    return;
  }
  // Midpoint circle, eight octants.
  int x = radius, y = 0, err = 1 - radius;
  while (x >= y) {
    const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
    for (const auto& p : pts) PutPixel(cx + p[0], cy + p[1], colour_);
    ++y;
    // The sign of err decides whether x shrinks. For radius 3, err runs -2, 1, 2 and the first
    // octant gets (3,0), (3,1), (2,2).
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      --x;
      err += 2 * (y - x) + 1;
    }
  }
}

void Screen::SetTextStyle(int font, int /*direction*/, int size) {
  font_ = font;
  // At least 1, since a scale of 0 would make the bitmap glyphs vanish.
  text_size_ = std::max(1, size);
}

void Screen::OutTextXY(int x, int y, std::string_view text) {
  if (font_ != kDefaultFont && stroke_fonts_ != nullptr && stroke_fonts_->Has(font_)) {
    std::vector<Segment> segments;
    stroke_fonts_->Layout(font_, text_size_, x, y, text, segments);
    // Strokes are always drawn solid and thin, whatever line style is set.
    const LineStyle style = line_style_;
    // DrawThinLine takes its pattern from line_style_, so the member is switched for the strokes
    // and put back afterwards.
    line_style_ = LineStyle::kSolid;
    for (const Segment& s : segments) DrawThinLine(s.x1, s.y1, s.x2, s.y2);
    line_style_ = style;
    return;
  }
  DrawBitmapText(x, y, text, text_size_);
}

void Screen::DrawBitmapText(int x, int y, std::string_view text, int scale) {
  // The panel's numbers are drawn every tick: a glyph at scale 1 that lies whole on the screen,
  // with nothing to clip, is drawn a row of eight pixels at a time.
  if (scale == 1 && whole_view_) {
    // Repeats the colour in all eight bytes: 14 becomes 0x0E0E0E0E0E0E0E0E.
    const std::uint64_t colour = 0x0101010101010101ull * colour_;
    // The unsigned casts turn a negative coordinate into a huge one, so one comparison tests both
    // edges. At the first glyph that does not fit, x and text already stand at the rest, which the
    // loop below draws pixel by pixel.
    for (; !text.empty() && static_cast<unsigned>(x) <= kWidth - 8 &&
           static_cast<unsigned>(y) <= kHeight - 8;
         x += 8) {
      const auto& rows = kFont8x8[static_cast<unsigned char>(text.front())];
      text.remove_prefix(1);
      Stored* at = &pixels_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
      for (int row = 0; row < 8; ++row, at += kWidth) {
        std::uint64_t mask, eight;
        std::memcpy(&mask, kRowMasks[rows[row]].data(), sizeof mask);
        std::memcpy(&eight, at, sizeof eight);
        // Pixels outside the glyph keep what was there, just as the slow loop skips clear bits.
        eight = (eight & ~mask) | (colour & mask);
        std::memcpy(at, &eight, sizeof eight);
      }
    }
  }
  for (unsigned char ch : text) {
    const auto& rows = kFont8x8[ch];
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        if (!(rows[row] & (0x80 >> col))) continue;
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx)
            PutPixel(x + col * scale + sx, y + row * scale + sy, colour_);
      }
    }
    x += 8 * scale;
  }
}

void Screen::SetViewport(int left, int top, int right, int bottom, bool clip) {
  view_left_ = left;
  view_top_ = top;
  view_right_ = right;
  view_bottom_ = bottom;
  clip_ = clip;
  if (clip) {
    clip_left_ = std::max(0, left);
    clip_top_ = std::max(0, top);
    clip_right_ = std::min(kWidth - 1, right);
    clip_bottom_ = std::min(kHeight - 1, bottom);
  } else {
    // Without clipping, drawing may leave the viewport but is still held to the screen.
    clip_left_ = 0;
    clip_top_ = 0;
    clip_right_ = kWidth - 1;
    clip_bottom_ = kHeight - 1;
  }
  // The viewport's right and bottom count only through the clip bounds, so (0, 0, 99, 99) without
  // clipping is still a whole view.
  whole_view_ = view_left_ == 0 && view_top_ == 0 && clip_left_ == 0 && clip_top_ == 0 &&
                clip_right_ == kWidth - 1 && clip_bottom_ == kHeight - 1;
}

// Clears the viewport's rectangle whether or not clipping is on. The corners are cut to the screen
// because the writes bypass PutPixel; a rectangle wholly outside leaves the loops empty.
void Screen::ClearViewport() {
  const int left = std::max(0, view_left_), right = std::min(kWidth - 1, view_right_);
  const int top = std::max(0, view_top_), bottom = std::min(kHeight - 1, view_bottom_);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) pixels_[y * kWidth + x] = static_cast<Stored>(kBlack);
}

}  // namespace platform
