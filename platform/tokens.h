// Integer tokens as typed on the keyboard or written in the colony's parameter file.
// Before a token every character of code 32 or less is skipped; the token runs to the next such
// character; code 26 ends the text. A token is a decimal integer with an optional sign, or "$"
// and hexadecimal digits, and must fit 32 bits; its reader keeps the low 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Run-time error number of a token that is not an integer.
constexpr int kInvalidNumericFormat = 106;

// The 32-bit value of one token; false when it is not an integer by the rules above.
bool ParseIntegerToken(std::string_view token, std::int32_t& value);

enum class TokenStatus { kNumber, kEnd, kBad };

struct Token {
  TokenStatus status;
  std::int16_t value;  // low 16 bits of the number; 0 at the end or on a bad token
};

class TokenReader {
 public:
  explicit TokenReader(std::string_view text) : text_(text) {}
  Token Next();
  // Where the reader stands: just after the last token read.
  std::size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace platform
