/*
 * Builds a paletted PNG in memory, byte by byte, and writes it out with stdio. The encoder
 * collects the rows and appends the signature and the chunks in file order, each framed with its
 * length and CRC; the pixel data goes through StoredStream. The writer encodes everything before
 * it opens the path, so file errors can only come from the open, the write or the flush.
 */
#include "run/png_stored.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "run/deflate.h"
#include "run/png.h"

namespace run {

namespace {

void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Length, type, data and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, std::string_view type,
              const std::vector<std::uint8_t>& data) {
  // The length counts the data alone, while the CRC also covers the type, so `start` is taken
  // after the length is out.
  PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian32(out, TableCrc32({out.data() + start, out.size() - start}));
}

// A tEXt or iTXt chunk's data: the keyword, then the text (iTXt: uncompressed, no language).
std::vector<std::uint8_t> TextChunk(const Note& note, const std::string& value, bool ascii) {
  std::vector<std::uint8_t> data(note.key.begin(), note.key.end());
  data.push_back(0);
  if (!ascii) data.insert(data.end(), {0, 0, 0, 0});  // compression flag and method, two ends
  data.insert(data.end(), value.begin(), value.end());
  return data;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool TextChunkIsAscii(std::string_view value) {
  // Unsigned, because a plain char may be signed and would then never reach 0x80. An empty value
  // counts as ASCII.
  for (unsigned char c : value)
    if (c >= 0x80) return false;
  return true;
}

std::vector<std::uint8_t> EncodeStoredPng(const platform::Screen& screen, const Notes& text) {
  // Each row: filter type 0 (none), then its palette indices.
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(platform::Screen::kHeight) * (platform::Screen::kWidth + 1));
  for (int y = 0; y < platform::Screen::kHeight; ++y) {
    raw.push_back(0);
    const std::uint8_t* row =
        screen.Pixels() + static_cast<std::ptrdiff_t>(y) * platform::Screen::kWidth;
    raw.insert(raw.end(), row, row + platform::Screen::kWidth);
  }
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian32(header, platform::Screen::kWidth);
  PutBigEndian32(header, platform::Screen::kHeight);
  header.insert(header.end(),
                {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header);
  std::vector<std::uint8_t> palette;
  // Red, green, blue from the high byte down: 0xAA5500 would give AA 55 00.
  for (std::uint32_t rgb : platform::kPalette) {
    palette.push_back(static_cast<std::uint8_t>(rgb >> 16));
    palette.push_back(static_cast<std::uint8_t>(rgb >> 8));
    palette.push_back(static_cast<std::uint8_t>(rgb));
  }
  PutChunk(out, "PLTE", palette);
  for (const Note& n : text) {
    // Escaped before the test, so a tab, now the four characters \x09, still leaves a value ASCII;
    // only bytes from 0x80 up choose iTXt.
    const std::string value = OneLine(n.value);
    const bool ascii = TextChunkIsAscii(value);
    PutChunk(out, ascii ? "tEXt" : "iTXt", TextChunk(n, value, ascii));
  }
  PutChunk(out, "IDAT", StoredStream(raw));
  PutChunk(out, "IEND", {});
  return out;
}

bool WriteStoredPng(const platform::Screen& screen, const std::string& path, std::string& error,
                    const Notes& text) {
  const std::vector<std::uint8_t> png = EncodeStoredPng(screen, text);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  // fwrite may only fill stdio's buffer; the flush brings a full disk to light here, as FileCloser
  // drops the result of fclose.
  if (!file || std::fwrite(png.data(), 1, png.size(), file.get()) != png.size() ||
      std::fflush(file.get()) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace run
