// An independent reading of the integer-token rules, for the fuzz targets to hold the readers
// to: written from the rules, not from the readers' code, so that the two can disagree.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fuzz {

// The 32-bit value of a token, or nothing when it is not an integer: decimal with an optional
// sign, or "$" and hexadecimal digits; the value must fit 32 bits (hex as a bit pattern).
inline std::optional<std::int64_t> TokenValue(std::string_view token) {
  if (token.empty()) return std::nullopt;
  const bool hex = token[0] == '$';
  bool negative = false;
  std::string_view digits = token;
  if (hex) {
    digits.remove_prefix(1);
  } else if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    const bool decimal = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!decimal && !(hex && letter)) return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, hex ? 16 : 10);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (hex) {
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::int64_t>(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude)));
  }
  if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

// Walks the tokens of a text: characters of code 32 or less separate them, code 26 ends it.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}
  // The next token, or nothing at the end of the text.
  std::optional<std::string_view> Next() {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= 32) {
      if (text_[pos_] == 26)
        pos_ = text_.size();
      else
        ++pos_;
    }
    if (pos_ >= text_.size()) return std::nullopt;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > 32) ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

inline std::int16_t Low16(std::int64_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v)));
}

}  // namespace fuzz
