/*
 * Turns the argument vector into a CommandLine and builds the help text. Parsing is one pass from
 * left to right: each argument is split into flag and value, checked for whether it may have a
 * value, then stored. It stops at the first bad argument with the options before it already filled
 * in, so a caller has to look at the error first.
 */
#include "platform/cli.h"

#include <charconv>
#include <string_view>

namespace platform {

namespace {

// The whole text has to be the number: from_chars stops at the first character that does not fit,
// so "12x" leaves `end` short of the text's end and is refused, as are a leading space or plus
// sign and a value too large for T.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  Options& o = result.options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool has_value = false;
    // Split at the first '=', so --snapshot=a=b.png keeps the name a=b.png.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const bool takes_value = arg == "--seed" || arg == "--ticks" || arg == "--snapshot";
    if (takes_value && !has_value) {
      if (i + 1 >= argc) {
        result.error = std::string(arg) + ": missing value";
        return result;
      }
      // The next argument is the value whatever it looks like; ++i keeps the loop from reading it
      // again as a flag.
      value = argv[++i];
    } else if (!takes_value && has_value) {
      result.error = std::string(arg) + ": takes no value";
      return result;
    }
    if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--seed") {
      std::uint64_t seed;
      if (!ParseNumber(value, seed)) {
        result.error =
            "--seed: not a whole number from 0 to 18446744073709551615: " + std::string(value);
        return result;
      }
      o.seed = seed;
    } else if (arg == "--ticks") {
      std::int64_t ticks;
      if (!ParseNumber(value, ticks) || ticks < 1) {
        result.error = "--ticks: not a whole number of at least 1: " + std::string(value);
        return result;
      }
      o.ticks = ticks;
    } else if (arg == "--snapshot") {
      // An empty snapshot in the options means no picture, so an empty name is refused here.
      if (value.empty()) {
        result.error = "--snapshot: empty file name";
        return result;
      }
      o.snapshot = std::string(value);
    } else {
      result.error = "unknown option: " + std::string(arg);
      return result;
    }
  }
  return result;
}

// With `steps` as "ticks" the line reads "after ticks N".
std::string Usage(const std::string& program, const std::string& steps) {
  return "usage: " + program +
         " [--headless] [--seed N] [--ticks N] [--snapshot FILE.png] [--help] [--version]\n"
         "  --headless        run without a window; keys come from standard input\n"
         "  --seed N          seed the random generator with N instead of the clock\n"
         "  --ticks N         end as if Enter were pressed after " +
         steps +
         " N\n"
         "  --snapshot FILE   write the final screen to FILE as a PNG picture\n"
         "  --help            show this help\n"
         "  --version         show the version\n";
}

}  // namespace platform
