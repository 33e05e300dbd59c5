// What the page asks of the programs' own token rules before a run, so that its form can tell
// which field holds the value the parameter file's reader will refuse. Browser build only.
#include <emscripten/emscripten.h>

#include "platform/tokens.h"

namespace {

// Answers of WebTokenCheck.
constexpr int kOneNumber = 0;
constexpr int kNoToken = 1;
constexpr int kBadToken = 2;  // the reader stops there: invalid numeric format, exit 106
constexpr int kSeveralTokens = 3;

}  // namespace

// How the reader takes `text` (a NUL-terminated field of the form) as one value.
extern "C" EMSCRIPTEN_KEEPALIVE int WebTokenCheck(const char* text) {
  platform::TokenReader reader(text);
  const platform::Token first = reader.Next();
  if (first.status == platform::TokenStatus::kEnd) return kNoToken;
  if (first.status == platform::TokenStatus::kBad) return kBadToken;
  return reader.Next().status == platform::TokenStatus::kEnd ? kOneNumber : kSeveralTokens;
}
