#include "platform/stroke_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

namespace platform {
namespace {

// Pixel rows one line of size-1 text owns. Every face is scaled so that its full height (bracket
// tops to descender bottoms) stays inside size * kLinePx rows; the 0.6 shaved off keeps rounding
// from ever landing on the first row of the next line at any size.
constexpr int kLinePx = 10;
constexpr double kInkPx = kLinePx - 0.6;

int Coord(char c) {
  return c - 'R';
}

// Header fields are blank-padded to a fixed width; anything else in them means the line is not
// a record header, which is reported as -1.
int FieldNumber(std::string_view field) {
  int value = -1;
  for (char c : field) {
    if (c == ' ' && value < 0) continue;
    if (c < '0' || c > '9') return -1;
    value = std::max(value, 0) * 10 + (c - '0');
  }
  return value;
}

StrokeFonts::Glyph MakeGlyph(std::string_view pairs) {
  StrokeFonts::Glyph g;
  g.left = Coord(pairs[0]);
  g.right = Coord(pairs[1]);
  bool pen_up = true;
  int min_x = std::numeric_limits<int>::max(), max_x = std::numeric_limits<int>::min();
  for (size_t i = 2; i + 1 < pairs.size(); i += 2) {
    if (pairs[i] == ' ' && pairs[i + 1] == 'R') {
      pen_up = true;
      continue;
    }
    if (pen_up) g.strokes.emplace_back();
    pen_up = false;
    const int px = Coord(pairs[i]);
    g.strokes.back().emplace_back(px, Coord(pairs[i + 1]));
    min_x = std::min(min_x, px);
    max_x = std::max(max_x, px);
  }
  // Some shipped records carry an empty extent for a glyph that has ink (triplex 'J'); without
  // a width the next letter would be drawn on top of it, so give it the usual side bearings.
  if (g.right <= g.left && !g.strokes.empty()) {
    g.left = std::min(g.left, min_x - 3);
    g.right = std::max(g.right, max_x + 3);
  }
  return g;
}

struct Scaled {
  const StrokeFonts::Face* face;
  double scale;
  int X(int units) const { return static_cast<int>(std::lround(units * scale)); }
  // Advance in font units: unknown or non-printable bytes take the room of a space.
  int Advance(char c) const {
    auto it = face->glyphs.find(c);
    if (it == face->glyphs.end()) it = face->glyphs.find(' ');
    return it == face->glyphs.end() ? 0 : it->second.right - it->second.left;
  }
};

std::optional<Scaled> ScaleFor(const std::map<int, StrokeFonts::Face>& faces, int font, int size) {
  auto it = faces.find(font);
  if (it == faces.end()) return std::nullopt;
  const int height = std::max(it->second.bottom - it->second.top, 1);
  return Scaled{&it->second, std::max(size, 1) * kInkPx / height};
}

}  // namespace

StrokeFonts::Face StrokeFonts::ParseFace(std::string_view jhf_text) {
  Face face;
  std::vector<Glyph> records;
  std::string pending;  // pair characters of a record that wraps onto following lines
  size_t needed = 0;
  while (!jhf_text.empty()) {
    const size_t eol = std::min(jhf_text.find('\n'), jhf_text.size());
    std::string_view line = jhf_text.substr(0, eol);
    jhf_text.remove_prefix(std::min(eol + 1, jhf_text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (needed == 0) {
      const int count = line.size() >= 8 ? FieldNumber(line.substr(5, 3)) : -1;
      if (count < 1) continue;  // blank or foreign line between records
      needed = 2 * static_cast<size_t>(count);
      pending.assign(line.substr(8));
    } else {
      pending.append(line);
    }
    if (pending.size() >= needed) {
      records.push_back(MakeGlyph(std::string_view(pending).substr(0, needed)));
      needed = 0;
    }
  }

  int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
  for (size_t i = 0; i < records.size() && i < 95; ++i) {
    for (const auto& stroke : records[i].strokes)
      for (const auto& [px, py] : stroke) {
        top = std::min(top, py);
        bottom = std::max(bottom, py);
      }
    face.glyphs.emplace(static_cast<char>(' ' + i), std::move(records[i]));
  }
  if (top > bottom) top = bottom = 0;  // no ink at all
  face.top = top;
  face.bottom = bottom;
  // Digits sit on the baseline in every face, unlike capitals such as Q or script J.
  int baseline = std::numeric_limits<int>::min();
  for (char c = '0'; c <= '9'; ++c)
    if (auto it = face.glyphs.find(c); it != face.glyphs.end())
      for (const auto& stroke : it->second.strokes)
        for (const auto& point : stroke) baseline = std::max(baseline, point.second);
  face.baseline = baseline == std::numeric_limits<int>::min() ? bottom : baseline;
  return face;
}

StrokeFonts StrokeFonts::Load(const std::string& directory) {
  static constexpr std::pair<int, const char*> kFiles[] = {
      {1, "rowmant.jhf"}, {5, "scripts.jhf"}, {8, "rowmand.jhf"}};
  StrokeFonts fonts;
  for (const auto& [number, name] : kFiles) {
    // stdio rather than a stream: the browser build would otherwise carry the iostreams and
    // their locales (a third of forage's program) for three small files.
    std::FILE* in = std::fopen((directory + "/" + name).c_str(), "rb");
    if (in == nullptr) continue;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) continue;
    Face face = ParseFace(text);
    if (!face.glyphs.empty()) fonts.faces_.emplace(number, std::move(face));
  }
  return fonts;
}

bool StrokeFonts::Has(int font) const {
  return faces_.count(font) != 0;
}

void StrokeFonts::Layout(int font, int size, int x, int y, std::string_view text,
                         std::vector<Segment>& out) const {
  const auto s = ScaleFor(faces_, font, size);
  if (!s) return;
  // The pen position is kept in font units and rounded per point so that long texts do not
  // drift from what TextWidth reports.
  int pen = 0;
  for (char c : text) {
    if (auto it = s->face->glyphs.find(c); it != s->face->glyphs.end()) {
      const Glyph& g = it->second;
      for (const auto& stroke : g.strokes) {
        auto at = [&](size_t i) {
          return std::pair{x + s->X(pen + stroke[i].first - g.left),
                           y + s->X(stroke[i].second - s->face->top)};
        };
        // A lone point still marks the screen, as a dot.
        for (size_t i = stroke.size() == 1 ? 0 : 1; i < stroke.size(); ++i) {
          const auto [x1, y1] = at(i == 0 ? 0 : i - 1);
          const auto [x2, y2] = at(i);
          out.push_back({x1, y1, x2, y2});
        }
      }
    }
    pen += s->Advance(c);
  }
}

int StrokeFonts::TextWidth(int font, int size, std::string_view text) const {
  const auto s = ScaleFor(faces_, font, size);
  if (!s) return 0;
  int pen = 0;
  for (char c : text) pen += s->Advance(c);
  return s->X(pen);
}

int StrokeFonts::TextHeight(int font, int size) const {
  const auto s = ScaleFor(faces_, font, size);
  return s ? s->X(s->face->bottom - s->face->top) + 1 : 0;
}

}  // namespace platform
