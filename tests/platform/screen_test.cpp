#include "platform/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "platform/font8x8.h"

namespace {

using platform::Screen;

int CountColour(const Screen& s, int colour) {
  int n = 0;
  for (int i = 0; i < Screen::kWidth * Screen::kHeight; ++i) n += s.Pixels()[i] == colour;
  return n;
}

TEST(Screen, StartsBlackWithWhiteSolidDefaults) {
  Screen s;
  EXPECT_EQ(CountColour(s, 0), Screen::kWidth * Screen::kHeight);
  EXPECT_EQ(s.Colour(), platform::kWhite);
  EXPECT_EQ(s.CurrentLineStyle(), platform::LineStyle::kSolid);
  EXPECT_EQ(s.TextFont(), platform::kDefaultFont);
  EXPECT_EQ(s.MaxX(), 639);
  EXPECT_EQ(s.MaxY(), 479);
}

TEST(Screen, PixelsOutsideTheScreenAreClippedAndReadAsFree) {
  Screen s;
  const int points[][2] = {{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {-32768, 32767}, {700, 700}};
  for (const auto& p : points) {
    s.PutPixel(p[0], p[1], 15);
    EXPECT_EQ(s.GetPixel(p[0], p[1]), 0) << p[0] << "," << p[1];
  }
  EXPECT_EQ(CountColour(s, 15), 0);
  s.PutPixel(639, 479, 12);
  EXPECT_EQ(s.GetPixel(639, 479), 12);
  s.PutPixel(3, 4, 0x1F);  // only the colour index bits count
  EXPECT_EQ(s.GetPixel(3, 4), 15);
}

TEST(Screen, ViewportMovesTheOriginAndClips) {
  Screen s;
  // Both corners are inside: columns 100 to 109 are ten wide, so x = 10 is the first one out.
  s.SetViewport(100, 50, 109, 59, true);
  s.PutPixel(0, 0, 2);
  s.PutPixel(10, 0, 3);  // right of the viewport: clipped
  EXPECT_EQ(s.GetPixel(0, 0), 2);
  s.SetViewport(0, 0, s.MaxX(), s.MaxY(), true);
  EXPECT_EQ(s.GetPixel(100, 50), 2);
  EXPECT_EQ(s.GetPixel(110, 50), 0);
}

TEST(Screen, EveryViewportDrawsAndClipsAsItsBoundsSay) {
  // Viewports at the origin that clip less than the screen, or do not clip, or lie off it in
  // part, must each draw as their own bounds say, and the whole screen again as before.
  const struct {
    int left, top, right, bottom;
    bool clip;
    int x, y;    // drawn at, relative to the viewport
    bool lands;  // the pixel reaches the screen, at (left + x, top + y)
  } cases[] = {
      {0, 0, 639, 479, true, 639, 479, true}, {0, 0, 639, 479, true, 640, 0, false},
      {0, 0, 99, 99, true, 150, 10, false},   {0, 0, 99, 99, true, 99, 99, true},
      {0, 0, 99, 99, false, 150, 10, true},   {0, 0, 99, 99, false, -1, 0, false},
      {10, 0, 639, 479, true, 0, 0, true},    {10, 0, 639, 479, true, 630, 0, false},
      {-5, -5, 639, 479, true, 5, 5, true},   {-5, -5, 639, 479, true, 4, 5, false},
      {0, 0, 700, 500, true, 639, 479, true}, {0, 0, 700, 500, true, 640, 479, false},
      {0, 20, 639, 479, false, 0, 459, true}, {0, 20, 639, 479, false, 0, 460, false},
  };
  for (const auto& c : cases) {
    Screen s;
    s.SetViewport(c.left, c.top, c.right, c.bottom, c.clip);
    s.PutPixel(c.x, c.y, 9);
    s.SetViewport(0, 0, s.MaxX(), s.MaxY(), true);
    EXPECT_EQ(CountColour(s, 9), c.lands ? 1 : 0) << c.left << "," << c.top << "," << c.right << ","
                                                  << c.bottom << " at " << c.x << "," << c.y;
    if (c.lands) {
      EXPECT_EQ(s.GetPixel(c.left + c.x, c.top + c.y), 9);
    }
  }
}

TEST(Screen, ClearViewportBlanksExactlyTheViewport) {
  Screen s;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) s.PutPixel(x, y, 7);
  s.SetViewport(5, 6, 14, 16, true);
  s.ClearViewport();
  s.SetViewport(0, 0, s.MaxX(), s.MaxY(), true);
  // Columns 5 to 14 and rows 6 to 16 are 10 x 11 = 110 pixels, leaving 790.
  EXPECT_EQ(CountColour(s, 7), 900 - 10 * 11);
  EXPECT_EQ(s.GetPixel(5, 6), 0);
  EXPECT_EQ(s.GetPixel(14, 16), 0);
  EXPECT_EQ(s.GetPixel(4, 6), 7);
  EXPECT_EQ(s.GetPixel(15, 16), 7);
}

TEST(Screen, SolidAndDottedLines) {
  Screen s;
  s.Line(10, 20, 41, 20);
  EXPECT_EQ(CountColour(s, 15), 32);
  s.Clear();
  s.SetLineStyle(platform::LineStyle::kDotted, platform::kNormalWidth);
  s.Line(10, 20, 41, 20);
  EXPECT_EQ(CountColour(s, 15), 16);  // two on, two off
  EXPECT_EQ(s.GetPixel(10, 20), 15);
  EXPECT_EQ(s.GetPixel(11, 20), 15);
  EXPECT_EQ(s.GetPixel(12, 20), 0);
  // A vertical dotted line runs the same pattern from its first point.
  s.Clear();
  // Drawn upwards, so the pattern counts down from 470: 470 and 469 are on, 468 and 467 off.
  s.Line(20, 470, 20, 350);
  EXPECT_EQ(s.GetPixel(20, 470), 15);
  EXPECT_EQ(s.GetPixel(20, 468), 0);
}

TEST(Screen, ThickLinesAreThreePixelsAcross) {
  Screen s;
  s.SetLineStyle(platform::LineStyle::kSolid, platform::kThickWidth);
  s.Line(10, 20, 19, 20);
  // Ten pixels along by three across; the ends are not lengthened.
  EXPECT_EQ(CountColour(s, 15), 30);
  for (int y = 19; y <= 21; ++y) EXPECT_EQ(s.GetPixel(15, y), 15);
  s.Clear();
  s.Line(30, 10, 30, 19);
  for (int x = 29; x <= 31; ++x) EXPECT_EQ(s.GetPixel(x, 15), 15);
}

TEST(Screen, ThinCircleIsSymmetricOnItsRadius) {
  Screen s;
  s.Circle(100, 100, 20);
  for (const auto& p : {std::pair{120, 100}, {80, 100}, {100, 120}, {100, 80}})
    EXPECT_EQ(s.GetPixel(p.first, p.second), 15);
  EXPECT_EQ(s.GetPixel(100, 100), 0);
}

TEST(Screen, ThickCirclesAtRadii504846MakeOneSolidBand) {
  Screen s;
  s.SetColour(12);
  s.SetLineStyle(platform::LineStyle::kSolid, platform::kThickWidth);
  // With three pixels of width, the rings cover about 49 to 51, 47 to 49 and 45 to 47, so
  // neighbours share a radius and rounding leaves no holes.
  for (int r : {50, 48, 46}) s.Circle(240, 200, r);
  // Every pixel between radius 46 and 50 is drawn, at every angle: no gaps in the ring.
  for (int y = 140; y <= 260; ++y) {
    for (int x = 180; x <= 300; ++x) {
      const double d = std::hypot(x - 240, y - 200);
      // Distances from 44 to 45.6 and from 50.4 to 52 are left unchecked, because rounding decides
      // which edge pixels are lit.
      if (d >= 45.6 && d <= 50.4) {
        ASSERT_EQ(s.GetPixel(x, y), 12) << x << "," << y;
      }
      if (d < 44 || d > 52) {
        ASSERT_EQ(s.GetPixel(x, y), 0) << x << "," << y;
      }
    }
  }
}

TEST(Screen, BitmapTextIsPlacedByItsTopLeftCorner) {
  Screen s;
  s.OutTextXY(50, 10, "A");
  const auto& glyph = platform::kFont8x8['A'];
  int lit = 0;
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) {
      // The top bit of a row's byte is its leftmost pixel.
      const bool on = glyph[row] & (0x80 >> col);
      lit += on;
      EXPECT_EQ(s.GetPixel(50 + col, 10 + row), on ? 15 : 0);
    }
  EXPECT_GT(lit, 10);
  // Equal counts mean that no pixel was lit outside the 8 x 8 cell.
  EXPECT_EQ(CountColour(s, 15), lit);
}

TEST(Screen, BitmapTextOverAPictureSetsOnlyItsGlyphsPixelsAndClips) {
  // Over a picture of every colour, in the whole screen and in a viewport that clips, with
  // texts lying wholly on the screen, across each of its edges and off it: the text's pixels
  // take the drawing colour, every other pixel keeps its own.
  const std::string_view text = "8#Ag";
  const struct {
    int x, y;
  } places[] = {{0, 0},    {50, 10},   {608, 472}, {620, 100}, {-5, 200},
                {300, -3}, {300, 476}, {-40, 10},  {700, 10},  {633, 473}};
  for (const bool clipped : {false, true})
    for (const auto& at : places) {
      Screen s;
      for (int y = 0; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x) s.PutPixel(x, y, (x * 7 + y * 3) % 16);
      Screen before = s;
      // The clipping viewport starts at (4, 2) and ends 6 pixels short of the right edge.
      const int left = clipped ? 4 : 0, top = clipped ? 2 : 0;
      const int right = clipped ? Screen::kWidth - 7 : Screen::kWidth - 1;
      s.SetViewport(left, top, right, Screen::kHeight - 1, true);
      s.SetColour(9);
      s.OutTextXY(at.x, at.y, text);
      s.SetViewport(0, 0, Screen::kWidth - 1, Screen::kHeight - 1, true);
      for (int y = 0; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x) {
          const int gx = x - left - at.x, gy = y - top - at.y;
          const int glyph = gx >= 0 ? gx / 8 : -1;
          const bool on = x >= left && x <= right && y >= top && glyph >= 0 &&
                          glyph < static_cast<int>(text.size()) && gy >= 0 && gy < 8 &&
                          (platform::kFont8x8[static_cast<unsigned char>(text[glyph])][gy] &
                           (0x80 >> (gx % 8))) != 0;
          ASSERT_EQ(s.GetPixel(x, y), on ? 9 : before.GetPixel(x, y))
              << "text at (" << at.x << ", " << at.y << ")" << (clipped ? " clipped" : "")
              << ", pixel (" << x << ", " << y << ")";
        }
    }
}

TEST(Screen, TextAdvancesEightPixelsAndScalesWithSize) {
  Screen a, b;
  a.OutTextXY(0, 0, "AB");
  // B is placed by hand at x = 8, one cell after A, so an equal hash confirms the advance.
  b.OutTextXY(8, 0, "B");
  b.OutTextXY(0, 0, "A");
  EXPECT_EQ(a.Hash(), b.Hash());
  Screen big;
  big.SetTextStyle(platform::kDefaultFont, platform::kHorizontal, 2);
  big.OutTextXY(0, 0, "A");
  Screen one;
  one.OutTextXY(0, 0, "A");
  // At size 2 a font pixel becomes a 2 x 2 square.
  EXPECT_EQ(CountColour(big, 15), 4 * CountColour(one, 15));
  EXPECT_EQ(big.GetPixel(0, 0), one.GetPixel(0, 0));
}

TEST(Screen, StrokedFontWithoutFacesFallsBackToTheBitmapFont) {
  Screen stroked, bitmap;
  // No stroke faces were given to this screen, so the complex font has nothing to draw with.
  stroked.SetTextStyle(platform::kComplexFont, platform::kHorizontal, 1);
  stroked.OutTextXY(20, 20, "Hi");
  bitmap.OutTextXY(20, 20, "Hi");
  EXPECT_EQ(stroked.Hash(), bitmap.Hash());
}

}  // namespace
