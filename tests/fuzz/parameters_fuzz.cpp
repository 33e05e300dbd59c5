// Fuzzes the parameter file's reader: any text gives either the eleven values, each the low 16
// bits of its token (0 once the text has ended), or exactly the invalid-number error at the
// first token that is no integer, with every value read before it right; and the text handed
// over in pieces, as a file is read, gives the same as the text whole.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "colony/parameters.h"
#include "platform/tokens.h"
#include "token_oracle.h"

namespace {

// The eleven values in the file's order.
std::vector<std::int16_t> Values(const colony::Parameters& p) {
  std::vector<std::int16_t> values;
  for (const colony::ParameterField& f : colony::kParameterFields) values.push_back(p.*f.field);
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int error = -1;
  const colony::Parameters p = colony::ParseParameters(text, error);
  // Pieces of 1 to 8 bytes, as the first byte says.
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 8;
  std::size_t at = 0;
  platform::TokenReader pieces([&](char* buffer, std::size_t room) {
    const std::size_t n = std::min({piece, room, size - at});
    std::copy_n(text.data() + at, n, buffer);
    at += n;
    return n;
  });
  int pieces_error = -1;
  if (Values(colony::ParseParameters(pieces, pieces_error)) != Values(p) || pieces_error != error)
    std::abort();
  const std::int16_t got[] = {p.BugLifeSpan,    p.CubLifeSpan,     p.SlaveLifeSpan,
                              p.HunterLifeSpan, p.SlaveMatureAge,  p.HunterMatureAge,
                              p.SlaveGestation, p.HunterGestation, p.SlaveLitter,
                              p.HunterLitter,   p.HunterSightRange};
  fuzz::Tokens tokens(text);
  bool ended = false;
  for (std::int16_t value : got) {
    const auto token = ended ? std::nullopt : tokens.Next();
    if (!token) {
      ended = true;
      if (value != 0) std::abort();  // a value after the end of the text is 0
      continue;
    }
    const auto expected = fuzz::TokenValue(*token);
    if (!expected) {
      // The first bad token is the one error, and nothing after it is read.
      if (error != platform::kInvalidNumericFormat) std::abort();
      return 0;
    }
    if (value != fuzz::Low16(*expected)) std::abort();
  }
  if (error != 0) std::abort();
  return 0;
}
