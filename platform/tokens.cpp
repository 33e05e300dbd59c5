#include "platform/tokens.h"

namespace platform {

namespace {

constexpr unsigned char kEndOfFile = 26;
bool Separator(int c) {
  return c <= 32;
}

// A token read one character at a time: whether it is an integer so far, and its value.
class IntegerToken {
 public:
  // False once the token can no longer be an integer, whatever follows.
  bool Add(char c) {
    if (length_++ == 0) {
      if (c == '$') return hex_ = true;
      if (c == '+' || c == '-') {
        negative_ = c == '-';
        return true;
      }
    }
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex_ && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex_ && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    digits_ = true;
    magnitude_ = magnitude_ * (hex_ ? 16 : 10) + static_cast<unsigned>(digit);
    // Leading zeros are free; what counts is that the value fits 32 bits (the decimal bound is
    // the negative one; the positive is checked at the end).
    return magnitude_ <= (hex_ ? 0xFFFFFFFFull : 2147483648ull);
  }
  // The value of the whole token; false when it is no integer.
  bool Value(std::int32_t& value) const {
    if (!digits_) return false;
    if (hex_) {
      // Eight hex digits are a 32-bit pattern, read in two's complement.
      value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude_));
      return true;
    }
    if (!negative_ && magnitude_ > 2147483647ull) return false;
    value = static_cast<std::int32_t>(negative_ ? -static_cast<std::int64_t>(magnitude_)
                                                : static_cast<std::int64_t>(magnitude_));
    return true;
  }

 private:
  std::uint64_t magnitude_ = 0;
  std::size_t length_ = 0;
  bool hex_ = false;
  bool negative_ = false;
  bool digits_ = false;
};

}  // namespace

bool ParseIntegerToken(std::string_view token, std::int32_t& value) {
  IntegerToken t;
  for (char c : token)
    if (!t.Add(c)) return false;
  return t.Value(value);
}

int TokenReader::Peek() {
  if (pos_ == text_.size()) {
    if (!source_ || ended_) return -1;
    const std::size_t got = source_(piece_.get(), kPieceBytes);
    if (got == 0) {
      ended_ = true;
      return -1;
    }
    text_ = std::string_view(piece_.get(), got);
    pos_ = 0;
  }
  return static_cast<unsigned char>(text_[pos_]);
}

Token TokenReader::Next() {
  int c;
  while ((c = Peek()) >= 0 && Separator(c)) {
    if (c == kEndOfFile) {
      // The text ends here, whatever follows.
      source_ = nullptr;
      text_ = {};
      pos_ = 0;
      return {TokenStatus::kEnd, 0};
    }
    Take();
  }
  if (c < 0) return {TokenStatus::kEnd, 0};
  IntegerToken token;
  for (; c >= 0 && !Separator(c); c = Peek()) {
    if (!token.Add(static_cast<char>(c))) return {TokenStatus::kBad, 0};
    Take();
  }
  std::int32_t value;
  if (!token.Value(value)) return {TokenStatus::kBad, 0};
  return {TokenStatus::kNumber, static_cast<std::int16_t>(value)};
}

}  // namespace platform
