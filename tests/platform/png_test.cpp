/*
 * Writes a screen to a PNG file, reads it back and compares the palette indices, then checks that
 * a path in a missing directory fails for both writing and reading.
 */
#include "platform/png.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

TEST(Png, WritesEachPixelAsItsPaletteIndex) {
  platform::Screen s;
  for (int c = 0; c < 16; ++c) s.PutPixel(c, 0, c);
  // The last pixel of the last row shows up a lost edge or a shifted row.
  s.PutPixel(639, 479, 14);
  const std::string path = testing::TempDir() + "/png_roundtrip.png";
  std::string error;
  ASSERT_TRUE(platform::WritePng(s, path, error)) << error;
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(platform::ReadPng(path, back, error)) << error;
  ASSERT_EQ(back.size(), 640u * 480u);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), s.Pixels()));
  std::filesystem::remove(path);
}

TEST(Png, AnUnwritablePathIsAnErrorNamingIt) {
  platform::Screen s;
  std::string error;
  EXPECT_FALSE(platform::WritePng(s, "/nonexistent-dir/x.png", error));
  EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
  std::vector<std::uint8_t> back;
  EXPECT_FALSE(platform::ReadPng("/nonexistent-dir/x.png", back, error));
}

}  // namespace
