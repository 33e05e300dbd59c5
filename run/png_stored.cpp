#include "run/png_stored.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "run/deflate.h"

namespace run {

namespace {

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
  PutBigEndian32(out, TableCrc32({out.data() + start, out.size() - start}));
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::vector<std::uint8_t> EncodeStoredPng(const platform::Screen& screen) {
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
  PutChunk(out, "IDAT", StoredStream(raw));
  PutChunk(out, "IEND", {});
  return out;
}

bool WriteStoredPng(const platform::Screen& screen, const std::string& path, std::string& error) {
  const std::vector<std::uint8_t> png = EncodeStoredPng(screen);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file || std::fwrite(png.data(), 1, png.size(), file.get()) != png.size() ||
      std::fflush(file.get()) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace run
