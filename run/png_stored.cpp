#include "run/png_stored.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "run/png.h"

namespace run {

namespace {

// A stored deflate block holds at most this many bytes.
constexpr std::size_t kStoredBlock = 65535;
constexpr std::uint32_t kAdlerModulus = 65521;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t v = i;
    for (int k = 0; k < 8; ++k) v = (v & 1) != 0 ? 0xEDB88320u ^ (v >> 1) : v >> 1;
    table[i] = v;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// CRC-32 as PNG chunks want it, over `size` bytes at `data`.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Length, type, data and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, std::string_view type,
              const std::vector<std::uint8_t>& data) {
  PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of `raw` in stored blocks, with its Adler-32.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> z{0x78, 0x01};  // deflate, 32 KiB window, no dictionary
  z.reserve(raw.size() + raw.size() / kStoredBlock * 5 + 16);
  std::size_t offset = 0;
  do {
    const std::size_t size = std::min(kStoredBlock, raw.size() - offset);
    const bool last = offset + size == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(size));
    z.push_back(static_cast<std::uint8_t>(size >> 8));
    z.push_back(static_cast<std::uint8_t>(~size));
    z.push_back(static_cast<std::uint8_t>(~size >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
             raw.begin() + static_cast<std::ptrdiff_t>(offset + size));
    offset += size;
  } while (offset < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % kAdlerModulus;
    b = (b + a) % kAdlerModulus;
  }
  PutBigEndian32(z, (b << 16) | a);
  return z;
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
  for (std::uint32_t rgb : platform::kPalette) {
    palette.push_back(static_cast<std::uint8_t>(rgb >> 16));
    palette.push_back(static_cast<std::uint8_t>(rgb >> 8));
    palette.push_back(static_cast<std::uint8_t>(rgb));
  }
  PutChunk(out, "PLTE", palette);
  for (const Note& n : text) {
    const std::string value = OneLine(n.value);
    const bool ascii = TextChunkIsAscii(value);
    PutChunk(out, ascii ? "tEXt" : "iTXt", TextChunk(n, value, ascii));
  }
  PutChunk(out, "IDAT", StoredZlib(raw));
  PutChunk(out, "IEND", {});
  return out;
}

bool WriteStoredPng(const platform::Screen& screen, const std::string& path, std::string& error,
                    const Notes& text) {
  const std::vector<std::uint8_t> png = EncodeStoredPng(screen, text);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file || std::fwrite(png.data(), 1, png.size(), file.get()) != png.size() ||
      std::fflush(file.get()) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace run
