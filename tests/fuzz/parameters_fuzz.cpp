// Fuzzes the parameter file's reader: any text gives either the eleven values, each the low 16
// bits of its token (0 once the text has ended), or exactly the invalid-number error at the
// first token that is no integer, with every value read before it right.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "colony/parameters.h"
#include "platform/tokens.h"
#include "token_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int error = -1;
  const colony::Parameters p = colony::ParseParameters(text, error);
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
