#include "run/png.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/random.h"
#include "run/png_stored.h"

namespace {

TEST(Png, WritesEachPixelAsItsPaletteIndex) {
  platform::Screen s;
  for (int c = 0; c < 16; ++c) s.PutPixel(c, 0, c);
  s.PutPixel(639, 479, 14);
  const std::string path = testing::TempDir() + "/png_roundtrip.png";
  std::string error;
  ASSERT_TRUE(run::WritePng(s, path, error)) << error;
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(run::ReadPng(path, back, error)) << error;
  ASSERT_EQ(back.size(), 640u * 480u);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), s.Pixels()));
  std::filesystem::remove(path);
}

TEST(Png, AnUnwritablePathIsAnErrorNamingIt) {
  platform::Screen s;
  std::string error;
  EXPECT_FALSE(run::WritePng(s, "/nonexistent-dir/x.png", error));
  EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
  std::vector<std::uint8_t> back;
  EXPECT_FALSE(run::ReadPng("/nonexistent-dir/x.png", back, error));
}

// The browser build's writer (no libpng there): its pictures must read back through libpng,
// which checks every chunk's CRC and the stream's Adler-32, to the same indices.
TEST(StoredPng, ReadsBackThroughLibpngToEveryIndex) {
  platform::Screen s;
  platform::Random random(7);
  for (int y = 0; y < platform::Screen::kHeight; ++y)
    for (int x = 0; x < platform::Screen::kWidth; ++x) s.PutPixel(x, y, random.Next(16));
  const std::string path = testing::TempDir() + "/png_stored.png";
  std::string error;
  ASSERT_TRUE(run::WriteStoredPng(s, path, error)) << error;
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(run::ReadPng(path, back, error)) << error;
  ASSERT_EQ(back.size(), 640u * 480u);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), s.Pixels()));
  // Stored blocks: the pixels, a filter byte per row and a little framing.
  EXPECT_LT(std::filesystem::file_size(path), 640u * 481u + 1024u);
  std::filesystem::remove(path);
}

// Both writers give each note a text chunk that reads back with its key and value, in order: a
// plain value as tEXt, a UTF-8 one as iTXt, control characters as \xNN on one line. The
// chunks do not touch the picture.
TEST(PngText, EachNoteIsAChunkOfBothWriters) {
  platform::Screen s;
  s.PutPixel(5, 6, 9);
  const run::Notes notes = {{"program", "colony 1.0.0"},
                            {"command", "colony --stats 'r\xc3\xa9sum\xc3\xa9.csv'"},
                            {"resumed_from", "a\nb\tc"},
                            {"empty", ""}};
  const run::Notes expected = {notes[0], notes[1], {"resumed_from", "a\\x0ab\\x09c"}, notes[3]};
  const std::string path = testing::TempDir() + "/png_text.png";
  for (const bool stored : {false, true}) {
    std::string error;
    ASSERT_TRUE(stored ? run::WriteStoredPng(s, path, error, notes)
                       : run::WritePng(s, path, error, notes))
        << error;
    std::vector<std::uint8_t> back;
    run::Notes text;
    ASSERT_TRUE(run::ReadPng(path, back, error, &text)) << error;
    EXPECT_EQ(text, expected) << (stored ? "stored" : "libpng");
    EXPECT_EQ(back[6 * 640 + 5], 9);
    // The UTF-8 value alone is in an international chunk.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string bytes(std::filesystem::file_size(path), '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    EXPECT_NE(bytes.find("iTXtcommand"), std::string::npos);
    EXPECT_NE(bytes.find("tEXtprogram"), std::string::npos);
    EXPECT_EQ(bytes.find("iTXtprogram"), std::string::npos);
  }
  std::filesystem::remove(path);
}

TEST(StoredPng, AnUnwritablePathIsAnErrorNamingIt) {
  platform::Screen s;
  std::string error;
  EXPECT_FALSE(run::WriteStoredPng(s, "/nonexistent-dir/x.png", error));
  EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
