// Integer tokens as typed on the keyboard or written in the colony's parameter file.
// Before a token every character of code 32 or less is skipped; the token runs to the next such
// character; code 26 ends the text. A token is a decimal integer with an optional sign, or "$"
// and hexadecimal digits, and must fit 32 bits; its reader keeps the low 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// Reads tokens one at a time from a text, or from a source that hands the text over in pieces
// as the tokens are asked for: nothing beyond the character that ends the last token asked for
// (and the rest of its piece) is ever read, and no token, however long, is held whole. A bad
// token is known as soon as its first wrong character is seen; the reader goes no further.
class TokenReader {
 public:
  // Fills `buffer` with up to `size` bytes of the text and returns how many; 0 at its end.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  explicit TokenReader(std::string_view text) : text_(text) {}
  explicit TokenReader(Source source) : source_(std::move(source)), piece_(new char[kPieceBytes]) {}
  Token Next();

 private:
  // The next character, or -1 at the end of the text; Take moves past it.
  int Peek();
  void Take() { ++pos_; }

  static constexpr std::size_t kPieceBytes = 1 << 16;
  Source source_;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::unique_ptr<char[]> piece_;  // the source's last piece
  bool ended_ = false;
};

}  // namespace platform
