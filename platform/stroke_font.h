// Stroked text faces read from Hershey font files (.jhf).
// Owns the parsed glyph outlines of the faces behind font numbers 1 (triplex), 5 (script) and
// 8 (complex) and turns a text into line segments; the screen draws the segments. A face whose
// file is missing is simply absent, and the screen then falls back to its bitmap font.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Segment {
  int x1, y1, x2, y2;
};

class StrokeFonts {
 public:
  // Reads the faces from `directory`; missing or unreadable files leave their faces out.
  static StrokeFonts Load(const std::string& directory);

  bool Has(int font) const;
  // Appends to `out` the segments of `text` drawn with `font` at character size `size` (1 and up),
  // its top-left corner at (x, y), in screen pixels.
  void Layout(int font, int size, int x, int y, std::string_view text,
              std::vector<Segment>& out) const;
  // Width and height in pixels that `text` takes at `size`.
  int TextWidth(int font, int size, std::string_view text) const;
  int TextHeight(int font, int size) const;

  // One face parsed from the text of a .jhf file; exposed for tests.
  struct Glyph {
    int left = 0, right = 0;                                // horizontal extent, font units
    std::vector<std::vector<std::pair<int, int>>> strokes;  // pen-down polylines, font units
  };
  struct Face {
    std::map<char, Glyph> glyphs;           // printable ASCII, in file order from ' '
    int top = 0, baseline = 0, bottom = 0;  // font units, y downward
  };
  static Face ParseFace(std::string_view jhf_text);

 private:
  std::map<int, Face> faces_;
};

}  // namespace platform
