/*
 * Checks the drawing and arithmetic helpers at the values where their answer changes. Drawing is
 * compared with a reference Screen, built by direct calls and matched by hash or pixel by pixel,
 * or counted with LitIn around a box. Screens start blank, so tests that look for blanking paint
 * an area first. The last two tests sweep a range of inputs and compare the helper with a plainer
 * rule for the same answer: a mask over the neighbours, and a step table written out by hand.
 */
#include <gtest/gtest.h>

#include "platform/heap.h"
#include "platform/screen.h"
#include "support/arithmetic.h"
#include "support/bands.h"
#include "support/box.h"
#include "support/fields.h"
#include "support/memory_guard.h"
#include "support/neighbourhood.h"
#include "support/stepping.h"

namespace {

using platform::Screen;

int LitIn(const Screen& s, int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += s.GetPixel(x, y) != 0;
  return n;
}

Screen CaseErrorScreen() {
  Screen s;
  s.OutTextXY(50, 10, "Case ERROR");
  return s;
}

// `error` says that the text is expected on the screen; `result` is then `n` itself, handed back
// unchanged.
struct BandCase {
  std::int16_t n, result;
  bool error;
};

TEST(Bands, LeanBandEdges) {
  const BandCase cases[] = {{0, 0, false},      {400, 0, false}, {401, 1, false},
                            {800, 1, false},    {801, 2, false}, {1000, 2, false},
                            {1001, 1001, true}, {-1, -1, true},  {-32768, -32768, true}};
  for (const auto& c : cases) {
    Screen s;
    EXPECT_EQ(support::LeanBand(s, c.n), c.result) << c.n;
    EXPECT_EQ(s.Hash(), c.error ? CaseErrorScreen().Hash() : Screen().Hash()) << c.n;
  }
}

TEST(Bands, DriftBandEdges) {
  // The edges differ from the lean bands': 800 already gives 2 here, while there it still gives 1.
  const BandCase cases[] = {{0, 0, false},   {200, 0, false},  {201, 1, false},    {799, 1, false},
                            {800, 2, false}, {1000, 2, false}, {1001, 1001, true}, {-1, -1, true}};
  for (const auto& c : cases) {
    Screen s;
    EXPECT_EQ(support::DriftBand(s, c.n), c.result) << c.n;
    EXPECT_EQ(s.Hash(), c.error ? CaseErrorScreen().Hash() : Screen().Hash()) << c.n;
  }
}

TEST(Bands, CaseErrorIsDrawnOverWhatIsThereWithoutClearing) {
  Screen s;
  s.PutPixel(49, 10, 4);
  s.PutPixel(200, 200, 4);
  support::LeanBand(s, 5000);
  EXPECT_EQ(s.GetPixel(49, 10), 4);
  EXPECT_GT(LitIn(s, 50, 10, 50 + 80, 17), 20);
}

TEST(Sign, OfNegativeZeroPositive) {
  EXPECT_EQ(support::Sign(-7), -1);
  EXPECT_EQ(support::Sign(0), 0);
  EXPECT_EQ(support::Sign(9), 1);
  EXPECT_EQ(support::Sign(-32768), -1);
}

TEST(Distance, TruncatedEuclideanWithDifferencesIn16Bits) {
  const struct {
    std::int16_t a1, a2, b1, b2;
    std::int32_t d;
  } cases[] = {{3, 0, 4, 0, 5},       {0, 0, 0, 0, 0},        {1, 0, 1, 0, 1},
               {0, 10, 0, 0, 10},     {39, 0, 0, 0, 39},      {28, 0, 28, 0, 39},
               {640, 0, 480, 0, 800}, {-100, 100, 0, 0, 200}, {2, 0, 2, 0, 2}};
  for (const auto& c : cases) {
    // Starts at a value no distance can have, so a call that leaves `d` unwritten fails even where
    // 0 is expected.
    std::int32_t d = -1;
    support::Distance(d, c.a1, c.a2, c.b1, c.b2);
    // The root is cut, not rounded: 28 and 28 give about 39.6, so 39; 2 and 2 give about 2.83, so
    // 2.
    EXPECT_EQ(d, c.d) << c.a1 << " " << c.a2 << " " << c.b1 << " " << c.b2;
  }
}

TEST(Fields, DrawNumberBlanksItsBoxThenWritesTheNumber) {
  Screen s;
  // Painted past the box on each side, so both missing blanking and blanking too much show.
  for (int y = 5; y <= 25; ++y)
    for (int x = 495; x <= 605; ++x) s.PutPixel(x, y, 2);
  support::DrawNumber(s, 500, 10, -12);
  // The box is 101 x 11, corners included; the ring around it is untouched.
  for (int x = 495; x <= 605; ++x) {
    EXPECT_EQ(s.GetPixel(x, 9), 2);
    EXPECT_EQ(s.GetPixel(x, 21), 2);
  }
  EXPECT_EQ(s.GetPixel(499, 15), 2);
  EXPECT_EQ(s.GetPixel(601, 15), 2);
  EXPECT_EQ(s.GetPixel(600, 20), 0);
  Screen expected;
  expected.OutTextXY(500, 10, "-12");
  for (int y = 10; y <= 20; ++y)
    for (int x = 500; x <= 600; ++x)
      ASSERT_EQ(s.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
  // Three characters of 8 pixels fill columns 500 to 523; beyond them the box must be empty.
  EXPECT_GT(LitIn(s, 500, 10, 523, 17), 0);
  EXPECT_EQ(LitIn(s, 524, 10, 600, 20), 0);
}

TEST(Fields, DrawNumberWritesPlainDecimal) {
  const struct {
    std::int16_t n;
    const char* text;
  } cases[] = {{0, "0"}, {121, "121"}, {-32768, "-32768"}, {32767, "32767"}};
  for (const auto& c : cases) {
    Screen a, b;
    support::DrawNumber(a, 30, 10, c.n);
    b.OutTextXY(30, 10, c.text);
    EXPECT_EQ(a.Hash(), b.Hash()) << c.text;
  }
}

TEST(Fields, DrawLabelWithEmptyTextOnlyBlanks) {
  Screen s;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) s.PutPixel(x, y, 3);
  support::DrawLabel(s, 10, 10, "");
  EXPECT_EQ(LitIn(s, 10, 10, 110, 20), 0);
  EXPECT_EQ(LitIn(s, 0, 0, 199, 39), 200 * 40 - 101 * 11);
}

TEST(Fields, DrawingUsesTheCurrentColour) {
  Screen s;
  s.SetColour(11);
  support::DrawLabel(s, 0, 0, "bugs");
  bool any = false;
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 8; ++y) {
      const int p = s.GetPixel(x, y);
      EXPECT_TRUE(p == 0 || p == 11);
      any |= p == 11;
    }
  // Without this a label that drew nothing would pass, since a blank pixel is allowed above.
  EXPECT_TRUE(any);
}

TEST(ClearBox, RestoresTheWholeScreenViewportWithClipping) {
  Screen s;
  // A small viewport without clipping, so that keeping or putting back the caller's own would be
  // noticed: ClearBox leaves the full screen set.
  s.SetViewport(10, 10, 20, 20, false);
  support::ClearBox(s, 100, 100, 120, 110);
  const auto v = s.CurrentViewport();
  EXPECT_EQ(v.left, 0);
  EXPECT_EQ(v.top, 0);
  EXPECT_EQ(v.right, 639);
  EXPECT_EQ(v.bottom, 479);
  EXPECT_TRUE(v.clip);
  // Drawing afterwards is absolute and clipped to the screen.
  s.PutPixel(5, 5, 9);
  EXPECT_EQ(s.GetPixel(5, 5), 9);
}

TEST(ClearBox, BoxesReachingPastTheScreenAreSafe) {
  Screen s;
  s.PutPixel(639, 479, 5);
  s.PutPixel(0, 0, 5);
  // The first box hangs over the bottom right corner and still clears the part on the screen; the
  // second lies wholly outside and must not touch (0, 0).
  support::ClearBox(s, 600, 470, 700, 500);
  support::ClearBox(s, -50, -50, -10, -10);
  EXPECT_EQ(s.GetPixel(639, 479), 0);
  EXPECT_EQ(s.GetPixel(0, 0), 5);
}

TEST(LowMemory, IsLowBelow256FreeUnitsAboveTheTop) {
  const struct {
    std::size_t capacity_units, used_units;
    bool low;
  } cases[] = {{256, 0, false}, {255, 0, true}, {300, 44, false}, {300, 45, true}};
  for (const auto& c : cases) {
    // A unit is 16 bytes. With 300 units, 44 used leave 256, which is enough; 45 leave 255, which
    // is low.
    platform::Heap heap(c.capacity_units * 16);
    if (c.used_units > 0) heap.Allocate(c.used_units * 16);
    EXPECT_EQ(support::LowMemory(heap), c.low) << c.capacity_units << " " << c.used_units;
  }
}

TEST(LowMemory, FreedBlocksBelowTheTopDoNotCountButFreeingTheTopDoes) {
  platform::Heap heap(300 * 16);
  void* low = heap.Allocate(40 * 16);
  void* top = heap.Allocate(5 * 16);  // 255 units left above the top
  EXPECT_TRUE(support::LowMemory(heap));
  heap.Free(low);
  // The 40 units freed lie under the block still held, so the room above the top stays at 255.
  EXPECT_TRUE(support::LowMemory(heap));
  heap.Free(top);
  EXPECT_FALSE(support::LowMemory(heap));
}

TEST(Neighbourhood, AnyNeighbourIsAnswersAsTheBlockMaskDoes) {
  // Sparse and dense screens, every point of the screen and a border around it, every colour a
  // mate is looked for in and colours whose bytes differ from them in one bit.
  for (int density : {2, 5, 9}) {
    Screen screen;
    unsigned seed = 1u + static_cast<unsigned>(density);
    for (int y = 0; y < Screen::kHeight; ++y)
      for (int x = 0; x < Screen::kWidth; ++x) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 10 < static_cast<unsigned>(density)) screen.PutPixel(x, y, seed >> 24);
      }
    for (int colour : {2, 3, 12, 15, 0, 1, 10, 14}) {
      // From -2: at -1 a point still has neighbours on the screen, at -2 it has none.
      for (int y = -2; y < Screen::kHeight + 2; ++y)
        for (int x = -2; x < Screen::kWidth + 2; ++x) {
          const bool mask =
              support::NeighbourMask(screen, x, y, [&](int p) { return p == colour; }) != 0;
          ASSERT_EQ(support::AnyNeighbourIs(screen, x, y, colour), mask)
              << "colour " << colour << " at (" << x << ", " << y << ")";
          // With the lowest bit left out, a colour and its neighbour in that bit alike.
          if (const std::uint8_t* block = screen.Block3x3(x, y)) {
            const bool either = support::NeighbourMask(screen, x, y, [&](int p) {
                                  return (p | 1) == (colour | 1);
                                }) != 0;
            // The second argument names bits to leave out: with 1, colours 2 and 3 count as the
            // same, as (2 | 1) == (3 | 1).
            ASSERT_EQ(support::BlockRows(block).AnyIs(colour, 1), either)
                << "colour " << colour << " or its twin at (" << x << ", " << y << ")";
          }
        }
    }
  }
}

TEST(TowardAxis, GivesTheStepTableOfEveryCase) {
  // Against the table written out case by case: on the target the drift bands, away from it
  // the lean bands toward it, for both orders of the lean bands' tops that runs use.
  for (const support::LeanBands bands :
       {support::kStandardLeanBands, support::LeanBands{600, 900}}) {
    for (int c : {-3, 0, 5, 639, 700})
      for (int t : {c - 7, c - 1, c, c + 1, c + 9})
        for (int n = 0; n < 1000; ++n) {
          const int lean = n <= bands.low_top ? 0 : n <= bands.mid_top ? 1 : 2;
          const int drift = n <= 200 ? 0 : n <= 799 ? 1 : 2;
          // `lean` 0 steps toward the target, 1 stays and 2 steps away. With c = 5, t = 6, n = 950
          // and tops of 600 and 900, lean is 2 and the result 5 + 1 - 2 = 4. On the target `drift`
          // moves by -1, 0 or +1.
          const int expected = c == t ? c - 1 + drift : c < t ? c + 1 - lean : c - 1 + lean;
          ASSERT_EQ(support::TowardAxis(c, t, n, bands), expected)
              << c << " to " << t << " with " << n;
        }
  }
}

}  // namespace
