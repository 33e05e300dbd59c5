// zlib streams (RFC 1950) and CRC-32 for the checkpoint files. The native build uses zlib
// itself; the browser build, which has no zlib, writes stored (uncompressed) deflate blocks and
// reads any zlib stream with an inflater of its own (Inflate below), so that a file written by
// either build reads in the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace run {

// The CRC-32 of `bytes` (the one of zlib, PNG and gzip).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
// `bytes` as one zlib stream.
std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> bytes);
// The bytes of the zlib stream `stream`, which must come to exactly `size` bytes; false when it
// is not such a stream (damaged, cut short, another size). `poll`, when given, is called every
// few MiB of a long stream (it may throw to stop).
bool Uncompress(std::span<const std::uint8_t> stream, std::size_t size,
                std::vector<std::uint8_t>& out, const std::function<void()>& poll = {});

// The build's own reader of zlib streams (stored, fixed and dynamic Huffman blocks, the Adler-32
// checked); what Uncompress is in the browser build, and in the native one tested against zlib.
bool Inflate(std::span<const std::uint8_t> stream, std::size_t size,
             std::vector<std::uint8_t>& out);
// A zlib stream of stored blocks, as the browser build writes.
std::vector<std::uint8_t> StoredStream(std::span<const std::uint8_t> bytes);
// The CRC-32 computed by the build's own table.
std::uint32_t TableCrc32(std::span<const std::uint8_t> bytes);

}  // namespace run
