/*
 * Tests the stroke font reader and its layout, with hand-written records as well as the installed
 * font files. ParseFace turns the text of a file into glyphs, each with a left and right extent
 * and strokes around an origin, with y growing downwards. Load does this for a directory and keeps
 * the faces under font numbers; Layout then scales glyphs to whole pixels and appends line
 * segments, and TextWidth and TextHeight report the box they fill. Exact pixel positions are
 * checked just for hand-written faces; for the installed ones the tests check relations, such as
 * staying inside the box.
 */
#include "platform/stroke_font.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#ifndef HERSHEY_FONT_DIR
// Used when the build gives no directory of its own. Tests that go through RealFonts or open the
// files directly need the fonts installed there.
#define HERSHEY_FONT_DIR "/usr/share/hershey-fonts"
#endif

namespace platform {
namespace {

using Stroke = std::vector<std::pair<int, int>>;

// Starts inside out, so the first segment replaces all four limits; with no segments it stays that
// way.
struct Box {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
};

Box Bounds(const std::vector<Segment>& segments) {
  Box b;
  for (const Segment& s : segments) {
    b.x0 = std::min({b.x0, s.x1, s.x2});
    b.x1 = std::max({b.x1, s.x1, s.x2});
    b.y0 = std::min({b.y0, s.y1, s.y2});
    b.y1 = std::max({b.y1, s.y1, s.y2});
  }
  return b;
}

// Loaded on the first call and then shared by the tests in this process, which saves reading the
// files again.
const StrokeFonts& RealFonts() {
  static const StrokeFonts kFonts = StrokeFonts::Load(HERSHEY_FONT_DIR);
  return kFonts;
}

std::string AllPrintable() {
  std::string s;
  for (char c = ' '; c <= '~'; ++c) s += c;
  return s;
}

const char kSample[] = "Emter ant population 1 - 3000,... 300 is good";

// The same three records written out in different physical layouts: one line each, the second
// record wrapped onto a line that starts with a pen-up, wrapped in mid-pair, CRLF endings, and
// with blank lines and a trailing record cut short by the end of the file.
struct ParseCase {
  const char* name;
  const char* text;
};
// A record is a five-column number, a three-column count of pairs, and the pairs themselves; the
// count decides where it ends, not the line break. The space before R in the second record is
// data: the pair ' R' lifts the pen, also when it opens a new line.
const ParseCase kParseCases[] = {
    {"one_line_each", "    1  1JZ\n    2  6MWRFRT RRYRZ\n    3  3PTPbTb\n"},
    {"wrapped_at_pen_up", "    1  1JZ\n    2  6MWRFRT\n RRYRZ\n    3  3PTPbTb\n"},
    {"wrapped_mid_pair", "    1  1JZ\n    2  6MWR\nFRT RR\nYRZ\n    3  3PTPbTb"},
    {"crlf", "    1  1JZ\r\n    2  6MWRFRT\r\n RRYRZ\r\n    3  3PTPbTb\r\n"},
    {"blank_lines_and_truncated_tail",
     "\n    1  1JZ\n\n    2  6MWRFRT RRYRZ\n    3  3PTPbTb\n    4  9JZRFRb"},
};

class ParseFaceTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseFaceTest, ReadsGlyphsInFileOrderFromSpace) {
  const StrokeFonts::Face face = StrokeFonts::ParseFace(GetParam().text);
  // The cut-off tail promises 9 pairs and holds 3, so that record is dropped and three glyphs
  // remain.
  ASSERT_EQ(face.glyphs.size(), 3u);

  struct Expected {
    char c;
    int left, right;
    std::vector<Stroke> strokes;
  };
  // A coordinate is the letter's distance from 'R'. The first pair gives the extents and counts
  // towards the total: in 6MWRFRT RRYRZ, MW is -5 and 5, RF and RT are (0, -12) and (0, 2), ' R'
  // starts a new stroke, and RY and RZ are (0, 7) and (0, 8).
  const Expected expected[] = {
      {' ', -8, 8, {}},
      {'!', -5, 5, {{{0, -12}, {0, 2}}, {{0, 7}, {0, 8}}}},
      {'"', -2, 2, {{{-2, 16}, {2, 16}}}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(1, e.c));
    auto it = face.glyphs.find(e.c);
    ASSERT_NE(it, face.glyphs.end());
    EXPECT_EQ(it->second.left, e.left);
    EXPECT_EQ(it->second.right, e.right);
    EXPECT_EQ(it->second.strokes, e.strokes);
  }
  EXPECT_EQ(face.top, -12);
  EXPECT_EQ(face.bottom, 16);
  EXPECT_EQ(face.baseline, 16);  // no digits to sit on, so the lowest ink stands in
}

// These become part of the test names, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, ParseFaceTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseFace, GivesAnInkedGlyphWithoutExtentARoomOfItsOwn) {
  // JJ puts both extents at -8, while the ink runs from P = -2 to T = 2. The extents have to be
  // widened past the ink, or the glyph would have no advance.
  const StrokeFonts::Face face = StrokeFonts::ParseFace("    1  3JJPFTF\n");
  const StrokeFonts::Glyph& g = face.glyphs.at(' ');
  EXPECT_LT(g.left, -2);
  EXPECT_GT(g.right, 2);
}

TEST(ParseFace, IgnoresRecordsBeyondTilde) {
  std::string text;
  // Space to '~' is 95 characters, so the last two of the 97 records have no character to go to.
  for (int i = 0; i < 97; ++i) text += "    1  2JZRR\n";
  const StrokeFonts::Face face = StrokeFonts::ParseFace(text);
  EXPECT_EQ(face.glyphs.size(), 95u);
  EXPECT_EQ(face.glyphs.begin()->first, ' ');
  EXPECT_EQ(face.glyphs.rbegin()->first, '~');
}

TEST(Load, RealDirectoryHasTheThreeFaces) {
  const struct {
    int font;
    bool has;
  } cases[] = {{0, false}, {1, true}, {2, false}, {4, false}, {5, true}, {7, false}, {8, true}};
  for (const auto& c : cases) EXPECT_EQ(RealFonts().Has(c.font), c.has) << "font " << c.font;
}

TEST(ParseFace, RealFilesGiveEveryPrintableGlyphAndOrderedMetrics) {
  for (const char* file : {"rowmant.jhf", "scripts.jhf", "rowmand.jhf"}) {
    SCOPED_TRACE(file);
    std::ifstream in(std::string(HERSHEY_FONT_DIR) + "/" + file);
    ASSERT_TRUE(in) << "fonts not installed";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const StrokeFonts::Face face = StrokeFonts::ParseFace(text);
    EXPECT_EQ(face.glyphs.size(), 95u);
    EXPECT_LT(face.top, face.baseline);
    EXPECT_LT(face.baseline, face.bottom);
    // Capital H stands on the baseline; a record read out of step would break this.
    int h_bottom = INT_MIN;
    for (const auto& stroke : face.glyphs.at('H').strokes)
      for (const auto& point : stroke) h_bottom = std::max(h_bottom, point.second);
    EXPECT_EQ(h_bottom, face.baseline);
    EXPECT_TRUE(face.glyphs.at(' ').strokes.empty());
    for (char c : std::string("AHMWmw@"))
      EXPECT_GT(face.glyphs.at(c).right, face.glyphs.at(c).left) << c;
  }
}

// A directory of hand-written face files, removed again when the test ends.
class FontDir {
 public:
  // The process id and test name keep test processes running at once out of each other's
  // directory. The name comes from the running test, so a FontDir can be made only inside one.
  FontDir()
      : path_(std::filesystem::temp_directory_path() /
              ("stroke_font_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(path_);
  }
  ~FontDir() { std::filesystem::remove_all(path_); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Space widths 10, 20 and 30 units tell the files apart; '!' (ink from F to u, 47 units) makes
// the scale 0.4 px per unit at size 2.
std::string HandFace(const char* space_extent) {
  // The space's extents are two letters around 'R'. The highest ink is F = -12 in '!' and the
  // lowest is u = 35 in '"', which gives the 47 units.
  return std::string("    1  1") + space_extent + "\n    2  5MWRFRT RRY\n    3  3PTPuTu\n";
}

TEST(Load, MapsFontNumbersToTheirFiles) {
  const struct {
    const char* file;
    int font;
    int space_px;  // at size 2
  } files[] = {{"rowmant.jhf", 1, 4}, {"scripts.jhf", 5, 8}, {"rowmand.jhf", 8, 12}};
  const char* extents[] = {"MW", "H\\", "Ca"};
  for (size_t only = 0; only <= 3; ++only) {  // 3: all files present
    SCOPED_TRACE(only);
    // Removed at the end of each pass. The directory has the same name every time, so the old
    // files must be gone before the next pass writes its own.
    FontDir dir;
    for (size_t i = 0; i < 3; ++i)
      if (only == 3 || only == i) dir.Write(files[i].file, HandFace(extents[i]));
    dir.Write("rowmans.jhf", HandFace("MW"));  // a face nobody asked for
    const StrokeFonts fonts = StrokeFonts::Load(dir.path());
    for (size_t i = 0; i < 3; ++i) {
      const bool present = only == 3 || only == i;
      EXPECT_EQ(fonts.Has(files[i].font), present) << files[i].file;
      EXPECT_EQ(fonts.TextWidth(files[i].font, 2, " "), present ? files[i].space_px : 0)
          << files[i].file;
    }
  }
}

TEST(Load, FileWithoutRecordsLeavesTheFaceOut) {
  FontDir dir;
  dir.Write("rowmand.jhf", "");
  dir.Write("rowmant.jhf", "not a font\n");
  EXPECT_FALSE(StrokeFonts::Load(dir.path()).Has(8));
  EXPECT_FALSE(StrokeFonts::Load(dir.path()).Has(1));
}

TEST(Layout, PlacesHandWrittenGlyphsExactly) {
  FontDir dir;
  dir.Write("rowmand.jhf", HandFace("JZ"));
  const StrokeFonts fonts = StrokeFonts::Load(dir.path());
  std::vector<Segment> out;
  fonts.Layout(8, 2, 10, 100, "! \"", out);
  // '!' begins at x = 10 and its stem is 5 units in: 10 + 5 * 0.4 = 12. The stem is 14 units tall,
  // 5.6 px, so it ends at 106; the point lies 19 units down, 7.6 px, at 108. '"' begins at 10 + 26
  // * 0.4 = 20.4 and lies 47 units down, 18.8 px, at 119.
  const std::vector<std::tuple<int, int, int, int>> expected = {
      {12, 100, 12, 106},  // '!' stem from the face top down
      {12, 108, 12, 108},  // its lone point drawn as a dot
      {20, 119, 22, 119},  // '"' after 10 + 16 units of advance, on the bottom row
  };
  std::vector<std::tuple<int, int, int, int>> got;
  for (const Segment& s : out) got.emplace_back(s.x1, s.y1, s.x2, s.y2);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(fonts.TextWidth(8, 2, "! \""), 12);
  EXPECT_EQ(fonts.TextHeight(8, 2), 20);
}

TEST(Load, MissingDirectoryHasNoFaces) {
  const StrokeFonts fonts = StrokeFonts::Load("/nonexistent/hershey-fonts-dir");
  for (int font = 0; font <= 10; ++font) EXPECT_FALSE(fonts.Has(font)) << "font " << font;
  std::vector<Segment> out;
  // A missing face is no error: nothing is appended and both measures are 0.
  fonts.Layout(8, 2, 20, 20, kSample, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(fonts.TextWidth(8, 2, kSample), 0);
  EXPECT_EQ(fonts.TextHeight(8, 2), 0);
}

TEST(Layout, TwoSizeTwoComplexLinesTwentyApartDoNotOverlap) {
  for (int y : {20, 40}) {
    SCOPED_TRACE(y);
    std::vector<Segment> out;
    RealFonts().Layout(8, 2, 20, y, kSample, out);
    ASSERT_FALSE(out.empty());
    const Box b = Bounds(out);
    EXPECT_GE(b.x0, 20);
    EXPECT_GE(b.y0, y);
    // The line at 20 may use rows 20 to 39, as the next one starts at 40.
    EXPECT_LT(b.y1, y + 20);
    // Letters must stay readable, not shrink to fit: most of the line's rows carry ink.
    EXPECT_GE(b.y1 - b.y0, 15);
  }
}

// Every printable glyph of every face, at several sizes and origins, stays inside the box that
// TextWidth/TextHeight promise and inside the size * 10 rows one line owns.
TEST(Layout, StaysInsideTheReportedBox) {
  const struct {
    std::string text;
    bool reaches_top_and_bottom;  // holds the face's tallest and deepest glyphs
  } texts[] = {{kSample, false}, {AllPrintable(), true}};
  for (int font : {1, 5, 8})
    for (int size = 1; size <= 4; ++size)
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{20, 40}, std::pair{-7, 300}})
        for (const auto& [text, reaches_top_and_bottom] : texts) {
          SCOPED_TRACE(testing::Message() << "font " << font << " size " << size << " at " << x
                                          << "," << y << " text " << text.substr(0, 10));
          std::vector<Segment> out;
          RealFonts().Layout(font, size, x, y, text, out);
          ASSERT_FALSE(out.empty());
          const Box b = Bounds(out);
          const int height = RealFonts().TextHeight(font, size);
          EXPECT_LE(height, 10 * size);
          EXPECT_GE(b.x0, x);
          EXPECT_LE(b.x1, x + RealFonts().TextWidth(font, size, text));
          EXPECT_GE(b.y0, y);
          EXPECT_LE(b.y1, y + height - 1);
          if (reaches_top_and_bottom) {
            // With the tallest and deepest glyphs present the box must be filled, not just
            // respected.
            EXPECT_EQ(b.y0, y);
            EXPECT_EQ(b.y1, y + height - 1);
          }
        }
}

TEST(Layout, AppendsRatherThanReplaces) {
  std::vector<Segment> out{{1, 2, 3, 4}};
  RealFonts().Layout(8, 1, 0, 0, "A", out);
  ASSERT_GT(out.size(), 1u);
  EXPECT_EQ(out[0].x1, 1);
  EXPECT_EQ(out[0].y2, 4);
}

TEST(TextWidth, GrowsWithSizeRoughlyLinearly) {
  for (int font : {1, 5, 8}) {
    SCOPED_TRACE(font);
    const int one = RealFonts().TextWidth(font, 1, kSample);
    EXPECT_GT(one, 100);
    for (int size = 2; size <= 6; ++size) {
      const int w = RealFonts().TextWidth(font, size, kSample);
      EXPECT_GT(w, RealFonts().TextWidth(font, size - 1, kSample)) << "size " << size;
      // The tolerance grows with size, because the rounding in one is multiplied too.
      EXPECT_NEAR(w, one * size, size) << "size " << size;
      EXPECT_GT(RealFonts().TextHeight(font, size), RealFonts().TextHeight(font, size - 1));
    }
  }
}

TEST(TextWidth, FollowsTheGlyphs) {
  // The pair of an empty string and a space checks that a space has an advance although it draws
  // nothing.
  const struct {
    const char* narrow;
    const char* wide;
  } cases[] = {{"i", "m"}, {"I", "W"}, {"ab", "abc"}, {"", " "}};
  for (int font : {1, 5, 8})
    for (const auto& c : cases)
      EXPECT_LT(RealFonts().TextWidth(font, 2, c.narrow), RealFonts().TextWidth(font, 2, c.wide))
          << "font " << font << " '" << c.narrow << "' vs '" << c.wide << "'";
}

TEST(Layout, BytesOutsidePrintableAsciiDrawNothingAndAdvanceLikeASpace) {
  const char* cases[] = {"\xff", "\x80", "\xc3\xa9", "\t", "\x7f", "\0"};
  for (int font : {1, 5, 8})
    for (const char* bytes : cases) {
      // A C string that begins with a zero byte reads as empty, so the one-byte string is built by
      // hand.
      const std::string odd = *bytes ? std::string(bytes) : std::string(1, '\0');
      SCOPED_TRACE(testing::Message() << "font " << font << " byte " << int(odd[0] & 0xff));
      std::vector<Segment> out;
      RealFonts().Layout(font, 2, 0, 0, odd, out);
      EXPECT_TRUE(out.empty());
      // The advance goes by bytes: the two-byte sequence \xc3\xa9 is as wide as two spaces.
      EXPECT_EQ(RealFonts().TextWidth(font, 2, odd),
                RealFonts().TextWidth(font, 2, std::string(odd.size(), ' ')));
      // The glyph after the odd byte lands where it would after spaces.
      std::vector<Segment> after_odd, after_spaces;
      RealFonts().Layout(font, 2, 0, 0, odd + "H", after_odd);
      RealFonts().Layout(font, 2, 0, 0, std::string(odd.size(), ' ') + "H", after_spaces);
      EXPECT_EQ(Bounds(after_odd).x0, Bounds(after_spaces).x0);
    }
}

}  // namespace
}  // namespace platform
