// The native build's zlib streams: zlib itself.
#include <zlib.h>

#include <algorithm>
#include <cstdint>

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
                std::vector<std::uint8_t>& out, const std::function<void()>& poll) {
  // The buffer grows with what the stream gives, never to the size it claims before that many
  // bytes have come: a damaged stream that claims a large state is refused having taken little.
  constexpr std::size_t kFirst = std::size_t{1} << 20;
  out.clear();
  if (stream.size() > UINT32_MAX || size > UINT32_MAX) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // Ended however the reading ends, a poll that throws included.
  struct Ending {
    z_stream& z;
    ~Ending() { inflateEnd(&z); }
  } ending{z};
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  std::size_t have = 0;
  bool ok = false;
  for (;;) {
    if (have == size) {
      // All there: the stream must end here, with not one byte more to give.
      std::uint8_t more = 0;
      z.next_out = &more;
      z.avail_out = 1;
      ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == size;
      break;
    }
    if (poll) poll();
    const std::size_t room = std::min(size, std::max(kFirst, 2 * have));
    out.resize(room);
    z.next_out = out.data() + have;
    // A few MiB at a time, so that a long stream is polled as it goes.
    z.avail_out = static_cast<uInt>(std::min(room - have, kFirst * 4));
    const int status = inflate(&z, Z_NO_FLUSH);
    have = static_cast<std::size_t>(z.total_out);
    if (status == Z_STREAM_END) {
      ok = have == size;
      break;
    }
    // Anything else is a damaged stream, or one cut short (no progress with room to write).
    if (status != Z_OK) break;
  }
  // The stream must end where the file says.
  ok = ok && z.avail_in == 0;
  if (ok)
    out.resize(size);
  else
    out.clear();
  return ok;
}

}  // namespace run
