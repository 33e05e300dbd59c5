/*
 * Packs fields into a growing byte vector and reads them back through a cursor, pos_. Get and
 * Bytes compare the request with Left before touching data and advance only afterwards, so a short
 * read is reported at its start. Checks on a value already read report the offset just past it.
 */
#include "platform/state.h"

namespace platform {

void StateWriter::Text(std::string_view text) {
  U32(static_cast<std::uint32_t>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

// Pads or cuts to four bytes; since StateReader::Tag compares all four, only four-character tags
// match on reading.
void StateWriter::Text4(std::string_view four) {
  for (std::size_t i = 0; i < 4; ++i)
    U8(i < four.size() ? static_cast<std::uint8_t>(four[i]) : ' ');
}

// The lowest byte comes first: 0x34, 0x12 with n = 2 gives 0x1234. n must not exceed 8, the width
// of v.
std::uint64_t StateReader::Get(int n) {
  if (Left() < static_cast<std::size_t>(n)) Fail("cut short");
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
  pos_ += static_cast<std::size_t>(n);
  return v;
}

bool StateReader::Bool() {
  const std::uint8_t v = U8();
  if (v > 1) Fail("a flag that is neither 0 nor 1");
  return v == 1;
}

// The span views the reader's underlying buffer without copying.
std::span<const std::uint8_t> StateReader::Bytes(std::size_t n) {
  if (Left() < n) Fail("cut short");
  const auto out = bytes_.subspan(pos_, n);
  pos_ += n;
  return out;
}

std::string StateReader::Text(std::size_t most) {
  const std::uint32_t n = U32();
  if (n > most) Fail("a text of " + std::to_string(n) + " bytes");
  const auto b = Bytes(n);
  return std::string(b.begin(), b.end());
}

void StateReader::Tag(std::string_view four) {
  const auto b = Bytes(4);
  if (std::string_view(reinterpret_cast<const char*>(b.data()), 4) != four)
    Fail("no " + std::string(four) + " section where it belongs");
}

std::uint32_t StateReader::Count(std::size_t bytes_each) {
  const std::uint32_t n = U32();
  // Dividing avoids overflow in n * bytes_each: with 10 bytes left and 4 each, 2 passes and 3
  // fails.
  if (bytes_each > 0 && n > Left() / bytes_each) Fail("a count of " + std::to_string(n));
  return n;
}

std::int64_t StateReader::Within(std::int64_t value, std::int64_t low, std::int64_t high,
                                 std::string_view what) const {
  if (value < low || value > high)
    Fail(std::string(what) + " " + std::to_string(value) + " out of its range");
  return value;
}

void StateReader::End() const {
  if (Left() != 0) Fail(std::to_string(Left()) + " bytes too many");
}

void StateReader::Fail(const std::string& what) const {
  throw BadState(what + " (at byte " + std::to_string(pos_) + ")");
}

}  // namespace platform
