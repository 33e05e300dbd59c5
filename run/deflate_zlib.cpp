// The native build's zlib streams: zlib itself.
#include <zlib.h>

#include "run/deflate.h"

namespace run {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: whole state files are far below 4 GiB, but go in pieces anyway.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
    crc = crc32(crc, bytes.data() + at, static_cast<uInt>(n));
    at += n;
  }
  return static_cast<std::uint32_t>(crc);
}

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(size);
  // The fastest level: a colony's state (mostly black screen and runs of like records) shrinks
  // about as much as at the default, in a fraction of the time.
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_SPEED) !=
      Z_OK)
    return StoredStream(bytes);
  out.resize(size);
  return out;
}

bool Uncompress(std::span<const std::uint8_t> stream, std::size_t size,
                std::vector<std::uint8_t>& out) {
  out.assign(size, 0);
  uLongf got = static_cast<uLongf>(size);
  uLong used = static_cast<uLong>(stream.size());
  // uncompress2 says how much of the stream it took: the stream must end where the file says.
  if (uncompress2(out.data(), &got, stream.data(), &used) != Z_OK) return false;
  return got == size && used == stream.size();
}

}  // namespace run
