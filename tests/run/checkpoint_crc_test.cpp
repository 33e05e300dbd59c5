// The browser build's own CRC-32 of checkpoint files, held to zlib's over lengths around its
// eight-byte steps and over a checkpoint-sized buffer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "run/deflate.h"

namespace {

TEST(CheckpointCrc, TheTableCrcIsZlibs) {
  std::vector<std::uint8_t> bytes(600001);
  std::uint32_t x = 12345;
  for (auto& b : bytes) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  for (std::size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 1000, 600001}) {
    const std::span<const std::uint8_t> part(bytes.data(), n);
    EXPECT_EQ(run::TableCrc32(part), crc32(0, bytes.data(), static_cast<uInt>(n))) << n;
  }
  // Unaligned starts too: the steps read bytes, never words.
  const std::span<const std::uint8_t> odd(bytes.data() + 3, 1001);
  EXPECT_EQ(run::TableCrc32(odd), crc32(0, bytes.data() + 3, 1001));
}

}  // namespace
