// The build's own zlib streams (RFC 1950 around RFC 1951): a reader of every kind of deflate
// block, a writer of stored blocks, Adler-32 and CRC-32. Written for the browser build, which
// has no zlib; the native tests hold it to zlib's own streams.
#include <algorithm>
#include <array>

#include "run/deflate.h"

namespace run {

namespace {

constexpr int kMaxBits = 15;
constexpr int kLiteralCodes = 288;
constexpr int kDistanceCodes = 30;

std::uint32_t Adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kBase = 65521;
  std::uint32_t a = 1, b = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    // 5552 bytes at most before the sums must be reduced, as zlib does.
    const std::size_t end = std::min(bytes.size(), at + 5552);
    for (; at < end; ++at) {
      a += bytes[at];
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return (b << 16) | a;
}

class Bits {
 public:
  explicit Bits(std::span<const std::uint8_t> in) : in_(in) {}
  // The next `n` bits, first bit lowest; false at the end of the input.
  bool Take(int n, std::uint32_t& value) {
    while (count_ < n) {
      if (pos_ >= in_.size()) return false;
      buffer_ |= std::uint32_t{in_[pos_++]} << count_;
      count_ += 8;
    }
    value = buffer_ & ((std::uint32_t{1} << n) - 1);
    buffer_ >>= n;
    count_ -= n;
    return true;
  }
  // Drops the bits left in the current byte.
  void Align() {
    buffer_ = 0;
    count_ = 0;
  }
  std::size_t Position() const { return pos_; }
  std::span<const std::uint8_t> input() const { return in_; }
  void Skip(std::size_t n) { pos_ += n; }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  std::uint32_t buffer_ = 0;
  int count_ = 0;
};

// A canonical Huffman code: how many codes of each length, and the symbols by code.
struct Code {
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::array<std::uint16_t, kLiteralCodes> symbol{};
};

// Builds `code` from the code lengths; 0 when the code is complete, above 0 when some codes are
// unused, below 0 when the lengths ask for more codes than there are.
int Build(Code& code, const std::uint8_t* lengths, int n) {
  code.count.fill(0);
  for (int s = 0; s < n; ++s) ++code.count[lengths[s]];
  if (code.count[0] == n) return 0;  // no codes: complete, but nothing can be decoded
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= code.count[len];
    if (left < 0) return left;
  }
  std::array<std::uint16_t, kMaxBits + 1> offsets{};
  for (int len = 1; len < kMaxBits; ++len) offsets[len + 1] = offsets[len] + code.count[len];
  for (int s = 0; s < n; ++s)
    if (lengths[s] != 0) code.symbol[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
  return left;
}

// The next symbol, bit by bit from the shortest codes; -1 at the end of input or on a code that
// is not there.
int Decode(Bits& bits, const Code& code) {
  int value = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    std::uint32_t bit;
    if (!bits.Take(1, bit)) return -1;
    value |= static_cast<int>(bit);
    const int count = code.count[len];
    if (value - count < first) return code.symbol[index + (value - first)];
    index += count;
    first += count;
    first <<= 1;
    value <<= 1;
  }
  return -1;
}

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// One block's literals and copies into `out`, at most `size` bytes in all.
bool Codes(Bits& bits, const Code& literals, const Code& distances, std::size_t size,
           std::vector<std::uint8_t>& out) {
  for (;;) {
    const int symbol = Decode(bits, literals);
    if (symbol < 0) return false;
    if (symbol < 256) {
      if (out.size() >= size) return false;
      out.push_back(static_cast<std::uint8_t>(symbol));
      continue;
    }
    if (symbol == 256) return true;
    const int l = symbol - 257;
    if (l >= 29) return false;
    std::uint32_t extra;
    if (!bits.Take(kLengthExtra[l], extra)) return false;
    const std::size_t length = kLengthBase[l] + extra;
    const int d = Decode(bits, distances);
    if (d < 0 || d >= kDistanceCodes) return false;
    if (!bits.Take(kDistanceExtra[d], extra)) return false;
    const std::size_t distance = kDistanceBase[d] + extra;
    if (distance > out.size() || length > size - out.size()) return false;
    for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
  }
}

bool Stored(Bits& bits, std::size_t size, std::vector<std::uint8_t>& out) {
  bits.Align();
  const std::span<const std::uint8_t> in = bits.input();
  const std::size_t at = bits.Position();
  if (in.size() - at < 4) return false;
  const std::size_t length = in[at] | (in[at + 1] << 8);
  const std::size_t check = in[at + 2] | (in[at + 3] << 8);
  if (length != (~check & 0xFFFF)) return false;
  if (in.size() - at - 4 < length || length > size - out.size()) return false;
  out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(at + 4),
             in.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
  bits.Skip(4 + length);
  return true;
}

bool Fixed(Bits& bits, std::size_t size, std::vector<std::uint8_t>& out) {
  std::uint8_t lengths[kLiteralCodes];
  int s = 0;
  for (; s < 144; ++s) lengths[s] = 8;
  for (; s < 256; ++s) lengths[s] = 9;
  for (; s < 280; ++s) lengths[s] = 7;
  for (; s < kLiteralCodes; ++s) lengths[s] = 8;
  Code literals, distances;
  Build(literals, lengths, kLiteralCodes);
  std::uint8_t d[kDistanceCodes];
  std::fill(std::begin(d), std::end(d), 5);
  Build(distances, d, kDistanceCodes);
  return Codes(bits, literals, distances, size, out);
}

bool Dynamic(Bits& bits, std::size_t size, std::vector<std::uint8_t>& out) {
  std::uint32_t hlit, hdist, hclen;
  if (!bits.Take(5, hlit) || !bits.Take(5, hdist) || !bits.Take(4, hclen)) return false;
  const int nlen = static_cast<int>(hlit) + 257, ndist = static_cast<int>(hdist) + 1,
            ncode = static_cast<int>(hclen) + 4;
  if (nlen > 286 || ndist > kDistanceCodes) return false;
  constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::uint8_t lengths[286 + kDistanceCodes] = {};
  for (int i = 0; i < ncode; ++i) {
    std::uint32_t v;
    if (!bits.Take(3, v)) return false;
    lengths[kOrder[i]] = static_cast<std::uint8_t>(v);
  }
  Code lencode;
  if (Build(lencode, lengths, 19) != 0) return false;
  std::fill(std::begin(lengths), std::end(lengths), 0);
  for (int i = 0; i < nlen + ndist;) {
    const int symbol = Decode(bits, lencode);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    std::uint32_t repeat;
    if (symbol == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      if (!bits.Take(2, repeat)) return false;
      repeat += 3;
    } else if (symbol == 17) {
      if (!bits.Take(3, repeat)) return false;
      repeat += 3;
    } else {
      if (!bits.Take(7, repeat)) return false;
      repeat += 11;
    }
    if (i + static_cast<int>(repeat) > nlen + ndist) return false;
    while (repeat-- > 0) lengths[i++] = value;
  }
  if (lengths[256] == 0) return false;  // no code to end the block with
  Code literals, distances;
  // An incomplete code is only taken when it is a single code one bit long, as zlib writes
  // for a block of one distance, and as zlib alone reads.
  const auto usable = [](const Code& code, int left) {
    return left == 0 || (left > 0 && code.count[1] == 1 && left == (1 << kMaxBits) / 2);
  };
  if (!usable(literals, Build(literals, lengths, nlen))) return false;
  if (!usable(distances, Build(distances, lengths + nlen, ndist))) return false;
  return Codes(bits, literals, distances, size, out);
}

}  // namespace

bool Inflate(std::span<const std::uint8_t> stream, std::size_t size,
             std::vector<std::uint8_t>& out) {
  out.clear();
  if (stream.size() < 6) return false;
  const unsigned cmf = stream[0], flg = stream[1];
  // Deflate with a window of at most 32 KiB, the check bits right, no preset dictionary.
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0)
    return false;
  // Room as the bytes come, never all that is claimed at once: a damaged stream is refused
  // having taken little.
  out.reserve(std::min<std::size_t>(size, std::size_t{1} << 20));
  Bits bits(stream.subspan(2));
  for (bool last = false; !last;) {
    std::uint32_t final_bit, type;
    if (!bits.Take(1, final_bit) || !bits.Take(2, type)) return false;
    last = final_bit == 1;
    bool ok;
    switch (type) {
      case 0:
        ok = Stored(bits, size, out);
        break;
      case 1:
        ok = Fixed(bits, size, out);
        break;
      case 2:
        ok = Dynamic(bits, size, out);
        break;
      default:
        ok = false;
    }
    if (!ok) return false;
  }
  // The Adler-32 of the bytes, most significant byte first, right after the last block.
  const std::size_t at = 2 + bits.Position();
  if (out.size() != size || stream.size() != at + 4) return false;
  const std::uint32_t adler = (std::uint32_t{stream[at]} << 24) | (stream[at + 1] << 16) |
                              (stream[at + 2] << 8) | stream[at + 3];
  return adler == Adler32(out);
}

std::vector<std::uint8_t> StoredStream(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  // Two bytes of header, five before each block of up to 65,535 and the four of the sum.
  out.reserve(2 + bytes.size() + 5 * (bytes.size() / 65535 + 1) + 4);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, 65535);
    const bool last = at + n == bytes.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(~n));
    out.push_back(static_cast<std::uint8_t>(~n >> 8));
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < bytes.size());
  const std::uint32_t adler = Adler32(bytes);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out;
}

std::uint32_t TableCrc32(std::span<const std::uint8_t> bytes) {
  // Eight bytes a step through eight tables (table k: a byte followed by k zero bytes), as a
  // checkpoint of half a megabyte is summed twice each time the page keeps one.
  static constexpr auto kTables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n)
      for (std::size_t k = 1; k < 8; ++k) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const std::uint32_t low = crc ^ (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                     (std::uint32_t{bytes[at + 3]} << 24));
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][bytes[at + 4]] ^ kTables[2][bytes[at + 5]] ^
          kTables[1][bytes[at + 6]] ^ kTables[0][bytes[at + 7]];
  }
  for (; at < bytes.size(); ++at) crc = kTables[0][(crc ^ bytes[at]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace run
