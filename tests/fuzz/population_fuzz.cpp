// Fuzzes forage's population read from the keyboard: lines are skipped until one holds a token;
// the result is that token's low 16 bits, or the one invalid-number error (106) when it is no
// integer or its line is longer than a line read takes, or 0 when the input ends first or a
// line ends the input with code 26.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "forage/run.h"
#include "platform/backend.h"
#include "platform/halt.h"
#include "platform/headless_backend.h"
#include "platform/tokens.h"
#include "token_oracle.h"

namespace {

// What the read must give for `input`: the value, or nothing for the invalid-number error.
std::optional<std::int16_t> Expected(std::string_view input) {
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.size() > platform::kMaxLineBytes) return std::nullopt;
    const auto token = fuzz::Tokens(line).Next();
    if (token) {
      const auto value = fuzz::TokenValue(*token);
      if (!value) return std::nullopt;
      return fuzz::Low16(*value);
    }
    if (line.find('\x1a') != std::string_view::npos) return 0;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A pipe takes at most its buffer without a reader; the readers' rules do not depend on
  // lengths beyond that.
  size = std::min<std::size_t>(size, 60000);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  if (write(fds[1], data, size) != static_cast<ssize_t>(size)) std::abort();
  close(fds[1]);
  std::optional<std::int16_t> got;
  {
    platform::HeadlessBackend backend(fds[0]);
    try {
      got = forage::ReadPopulationSize(backend);
    } catch (const platform::Halt& halt) {
      if (halt.Code() != platform::kInvalidNumericFormat) std::abort();
    }
  }
  close(fds[0]);
  if (got != Expected(input)) std::abort();
  return 0;
}
