#include "platform/tokens.h"

namespace platform {

namespace {
constexpr unsigned char kEndOfFile = 26;
bool Separator(unsigned char c) {
  return c <= 32;
}
}  // namespace

bool ParseIntegerToken(std::string_view token, std::int32_t& value) {
  if (token.empty()) return false;
  std::uint64_t magnitude = 0;
  if (token[0] == '$') {
    if (token.size() == 1) return false;
    for (char c : token.substr(1)) {
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return false;
      magnitude = magnitude * 16 + static_cast<unsigned>(digit);
      // Leading zeros are free; what counts is that the value fits 32 bits.
      if (magnitude > 0xFFFFFFFFull) return false;
    }
    // Eight hex digits are a 32-bit pattern, read in two's complement.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return true;
  }
  bool negative = false;
  std::size_t i = 0;
  if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    i = 1;
  }
  if (i == token.size()) return false;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    if (magnitude > 2147483648ull) return false;
  }
  if (!negative && magnitude > 2147483647ull) return false;
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                             : static_cast<std::int64_t>(magnitude));
  return true;
}

Token TokenReader::Next() {
  while (pos_ < text_.size() && Separator(static_cast<unsigned char>(text_[pos_]))) {
    if (static_cast<unsigned char>(text_[pos_]) == kEndOfFile) {
      pos_ = text_.size();
      break;
    }
    ++pos_;
  }
  if (pos_ >= text_.size()) return {TokenStatus::kEnd, 0};
  const std::size_t start = pos_;
  while (pos_ < text_.size() && !Separator(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  std::int32_t value;
  if (!ParseIntegerToken(text_.substr(start, pos_ - start), value)) return {TokenStatus::kBad, 0};
  return {TokenStatus::kNumber, static_cast<std::int16_t>(value)};
}

}  // namespace platform
