// The in-memory 640 x 480 palette screen and its drawing state.
// Owns the pixels (one byte each, colour index 0..15) and the drawing state that stays set once
// set: colour, line style, text style and viewport. Coordinates of every drawing call are relative
// to the viewport's top-left corner; what falls outside the clip area is dropped.
// Leaves presenting the picture to the back ends and glyph outlines to the font modules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The standard 16-colour palette indices.
enum Colour : std::uint8_t {
  kBlack = 0,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGray,
  kDarkGray,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

// 0xRRGGBB of each palette index.
extern const std::array<std::uint32_t, 16> kPalette;

enum class LineStyle { kSolid, kDotted };
constexpr int kNormalWidth = 1;
constexpr int kThickWidth = 3;

// Font numbers of the text style: 0 is the 8 x 8 bitmap font, the others are stroked faces.
constexpr int kDefaultFont = 0;
constexpr int kTriplexFont = 1;
constexpr int kScriptFont = 5;
constexpr int kComplexFont = 8;
constexpr int kHorizontal = 0;

class StrokeFonts;
class StateReader;
class StateWriter;

class Screen {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  Screen();

  // Pixels. Reading outside the screen is safe and reads as free ground (0).
  void PutPixel(int x, int y, int colour) {
    // With the whole screen as viewport and clip area (all the simulation ever draws in), one
    // flag stands for the six bounds: the creatures' steps write two pixels each.
    if (whole_view_) [[likely]] {
      PutPixelWhole(x, y, colour);
      return;
    }
    x += view_left_;
    y += view_top_;
    if (x < clip_left_ || x > clip_right_ || y < clip_top_ || y > clip_bottom_) return;
    pixels_[y * kWidth + x] = static_cast<Stored>(colour & 15);
  }
  // PutPixel for a caller that knows the viewport and the clip area are the whole screen
  // (WholeViewPixels() is not nullptr): only the screen's own bounds are tested.
  void PutPixelWhole(int x, int y, int colour) {
    if (static_cast<unsigned>(x) < kWidth && static_cast<unsigned>(y) < kHeight)
      pixels_[y * kWidth + x] = static_cast<Stored>(colour & 15);
  }
  int GetPixel(int x, int y) const {
    x += view_left_;
    y += view_top_;
    if (static_cast<unsigned>(x) >= kWidth || static_cast<unsigned>(y) >= kHeight) return 0;
    return static_cast<int>(pixels_[y * kWidth + x]);
  }

  // The pixels, row-major, when the viewport and the clip area are the whole screen, so that
  // GetPixel(x, y) reads pixel y * kWidth + x; nullptr otherwise.
  const std::uint8_t* WholeViewPixels() const { return whole_view_ ? Pixels() : nullptr; }

  // The top-left pixel of the 3 x 3 block centred on (x, y), its rows kWidth apart, when the
  // whole block lies on the screen; nullptr when any of it is off. Each row may be read as four
  // bytes (the last one beyond the block), the block at the bottom-right corner as well.
  const std::uint8_t* Block3x3(int x, int y) const {
    x += view_left_;
    y += view_top_;
    if (static_cast<unsigned>(x - 1) >= kWidth - 2 || static_cast<unsigned>(y - 1) >= kHeight - 2)
      return nullptr;
    return Pixels() + (y - 1) * kWidth + (x - 1);
  }

  void SetColour(int colour) { colour_ = static_cast<std::uint8_t>(colour & 15); }
  int Colour() const { return colour_; }

  // Lines and circles use the drawing colour; thickness is kNormalWidth or kThickWidth.
  void SetLineStyle(LineStyle style, int thickness);
  LineStyle CurrentLineStyle() const { return line_style_; }
  int LineThickness() const { return thickness_; }
  void Line(int x1, int y1, int x2, int y2);
  void Circle(int x, int y, int radius);

  // Text is placed by its top-left corner. `size` scales the bitmap font by whole pixels and sets
  // the height of the stroked faces; a stroked font that is not loaded falls back to the bitmap
  // font.
  void SetTextStyle(int font, int direction, int size);
  int TextFont() const { return font_; }
  int TextSize() const { return text_size_; }
  void OutTextXY(int x, int y, std::string_view text);
  // The stroked faces to draw with, or nullptr for none; not owned, must outlive the screen's use.
  void SetStrokeFonts(const StrokeFonts* fonts) { stroke_fonts_ = fonts; }

  // Viewport in absolute screen coordinates, corners included.
  void SetViewport(int left, int top, int right, int bottom, bool clip);
  void ClearViewport();
  struct Viewport {
    int left, top, right, bottom;
    bool clip;
  };
  Viewport CurrentViewport() const {
    return {view_left_, view_top_, view_right_, view_bottom_, clip_};
  }

  int MaxX() const { return kWidth - 1; }
  int MaxY() const { return kHeight - 1; }

  // Row-major pixel indices, kWidth * kHeight of them.
  const std::uint8_t* Pixels() const {
    return reinterpret_cast<const std::uint8_t*>(pixels_.data());
  }
  // Fill the whole screen with black, leaving the drawing state alone.
  void Clear();
  // FNV-1a of the pixels: a cheap fingerprint for determinism checks.
  std::uint64_t Hash() const;

  // The pixels and the drawing state, as a run's state holds them (the stroked faces are not
  // state: they are the machine's, set again by whoever makes the screen).
  void SaveState(StateWriter& out) const;
  void LoadState(StateReader& in);

 private:
  void DrawThinLine(int x1, int y1, int x2, int y2);
  void DrawBitmapText(int x, int y, std::string_view text, int scale);

  static constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;
  // A pixel as the screen stores it: a byte type of its own, so that the compiler knows that a
  // pixel written leaves everything else in memory as it was (a store through a plain byte may
  // change any object, and the creatures' fields would all be read again after every pixel).
  enum class Stored : std::uint8_t {};
  // The pixels and four bytes beyond them, always 0, so that the last row of a block can be read
  // as a word (Block3x3).
  std::array<Stored, kPixels + 4> pixels_{};
  std::uint8_t colour_ = kWhite;
  LineStyle line_style_ = LineStyle::kSolid;
  int thickness_ = kNormalWidth;
  int font_ = kDefaultFont;
  int text_size_ = 1;
  const StrokeFonts* stroke_fonts_ = nullptr;
  int view_left_ = 0, view_top_ = 0, view_right_ = kWidth - 1, view_bottom_ = kHeight - 1;
  bool clip_ = true;
  int clip_left_ = 0, clip_top_ = 0, clip_right_ = kWidth - 1, clip_bottom_ = kHeight - 1;
  // The viewport starts at (0, 0) and the clip area is the whole screen.
  bool whole_view_ = true;
};

}  // namespace platform
