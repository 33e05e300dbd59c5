// The browser build's zlib streams: no zlib there, so they are the build's own (run/inflate.cpp).
#include "run/deflate.h"

namespace run {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return TableCrc32(bytes);
}

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> bytes) {
  return StoredStream(bytes);
}

bool Uncompress(std::span<const std::uint8_t> stream, std::size_t size,
                std::vector<std::uint8_t>& out, const std::function<void()>& /*poll*/) {
  return Inflate(stream, size, out);
}

}  // namespace run
