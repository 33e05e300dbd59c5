#include "run/cli.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "run/recorder.h"

#ifndef COLONY_VERSION
#define COLONY_VERSION "unknown"
#endif

namespace run {

std::string_view Version() {
  return COLONY_VERSION;
}

namespace {

// A value as a refusal quotes it: control characters shown as \xNN, so that the refusal stays
// one line whatever was typed.
std::string Shown(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 32 || c == 127) {
      const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

template <class T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// A whole number from `low` to `high` for `flag`; else false, with the refusal in `error`, which
// names the range ("of at least" when only the type bounds it above).
template <class T>
bool BoundedNumber(std::string_view flag, std::string_view text, T low, T high, T& value,
                   std::string& error) {
  if (ParseNumber(text, value) && value >= low && value <= high) return true;
  const std::string range = high == std::numeric_limits<T>::max() && low > 0
                                ? "of at least " + std::to_string(low)
                                : "from " + std::to_string(low) + " to " + std::to_string(high);
  error = std::string(flag) + ": not a whole number " + range + ": " + Shown(text);
  return false;
}

bool TakesValue(std::string_view flag) {
  for (std::string_view f : {"--seed", "--ticks", "--snapshot", "--stats", "--params", "--heap-kib",
                             "--record", "--record-every", "--runs", "--jobs"})
    if (flag == f) return true;
  return false;
}

// The file-name flags: a value that is not empty.
std::string* FileOption(std::string_view flag, Options& o) {
  if (flag == "--snapshot") return &o.snapshot;
  if (flag == "--stats") return &o.stats;
  if (flag == "--params") return &o.params;
  if (flag == "--record") return &o.record;
  return nullptr;
}

// Two outputs renamed onto one name would leave only the last.
std::string SameOutputError(const Options& o) {
  const struct {
    const char* flag;
    const std::string& path;
  } outputs[] = {{"--snapshot", o.snapshot}, {"--stats", o.stats}, {"--record", o.record}};
  for (std::size_t i = 0; i < std::size(outputs); ++i)
    for (std::size_t j = i + 1; j < std::size(outputs); ++j)
      if (!outputs[i].path.empty() && outputs[i].path == outputs[j].path)
        return std::string(outputs[i].flag) + " and " + outputs[j].flag +
               " name the same file: " + Shown(outputs[i].path);
  return "";
}

// The flags that only make sense with others; empty when every one has its partner.
std::string PartnerError(const Options& o, bool record_every_given) {
  if (record_every_given && o.record.empty()) return "--record-every: only with --record";
  if (o.jobs && !o.runs) return "--jobs: only with --runs";
  if (o.runs && !o.headless) return "--runs: only with --headless (an ensemble has no window)";
  // Nothing else could end a run of an ensemble: its runs read no keys.
  if (o.runs && !o.ticks) return "--runs: only with --ticks (an ensemble reads no keys)";
  if (o.summary && !o.headless) return "--summary: only with --headless";
  if (o.runs && o.seed &&
      *o.seed > std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(*o.runs - 1))
    return "--runs: the seeds from --seed " + std::to_string(*o.seed) + " would pass " +
           std::to_string(std::numeric_limits<std::uint64_t>::max());
  return "";
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  Options& o = result.options;
  bool record_every_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool has_value = false;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const bool takes_value = TakesValue(arg);
    if (takes_value && !has_value) {
      if (i + 1 >= argc) {
        result.error = Shown(arg) + ": missing value";
        return result;
      }
      value = argv[++i];
    } else if (!takes_value && has_value) {
      result.error = Shown(arg) + ": takes no value";
      return result;
    }
    if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--summary") {
      o.summary = true;
    } else if (arg == "--runs") {
      std::int64_t runs;
      if (!BoundedNumber(arg, value, std::int64_t{1}, kMaxRuns, runs, result.error)) return result;
      o.runs = runs;
    } else if (arg == "--jobs") {
      unsigned jobs;
      if (!BoundedNumber(arg, value, 1u, kMaxJobs, jobs, result.error)) return result;
      o.jobs = jobs;
    } else if (arg == "--seed") {
      std::uint64_t seed;
      if (!BoundedNumber(arg, value, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max(),
                         seed, result.error))
        return result;
      o.seed = seed;
    } else if (arg == "--ticks") {
      std::int64_t ticks;
      if (!BoundedNumber(arg, value, std::int64_t{1}, std::numeric_limits<std::int64_t>::max(),
                         ticks, result.error))
        return result;
      o.ticks = ticks;
    } else if (arg == "--heap-kib") {
      std::size_t kib;
      if (!BoundedNumber(arg, value, std::size_t{1}, kMaxHeapKib, kib, result.error)) return result;
      o.heap_kib = kib;
    } else if (arg == "--record-every") {
      if (!BoundedNumber(arg, value, std::int64_t{1}, std::numeric_limits<std::int64_t>::max(),
                         o.record_every, result.error))
        return result;
      record_every_given = true;
    } else if (std::string* file = FileOption(arg, o)) {
      if (value.empty()) {
        result.error = Shown(arg) + ": empty file name";
        return result;
      }
      *file = std::string(value);
      if (arg == "--record" && VideoContainer(value).empty()) {
        result.error = "--record: the file name must end in .mp4, .webm or .gif: " + Shown(value);
        return result;
      }
    } else {
      result.error = "unknown option: " + Shown(arg);
      return result;
    }
  }
  result.error = PartnerError(o, record_every_given);
  if (result.error.empty()) result.error = SameOutputError(o);
  return result;
}

std::string Usage(const std::string& program, const std::string& steps) {
  return "usage: " + program +
         " [--headless] [--seed N] [--ticks N] [--snapshot FILE.png] [--stats FILE.csv]\n"
         "       [--params FILE] [--heap-kib N] [--record FILE] [--record-every K]\n"
         "       [--runs R] [--jobs J] [--summary] [--help] [--version]\n"
         "  --headless         run without a window; keys come from standard input\n"
         "  --seed N           seed the random generator with N instead of the clock\n"
         "  --ticks N          end as if Enter were pressed after " +
         steps +
         " N\n"
         "  --snapshot FILE    write the final screen to FILE as a PNG picture\n"
         "  --stats FILE       write one CSV row of counts per tick to FILE (colony programs)\n"
         "  --params FILE      read the eleven parameters from FILE (colony)\n"
         "  --heap-kib N       give the program a heap of N KiB, 1 to " +
         std::to_string(kMaxHeapKib) +
         "\n"
         "  --record FILE      record the screen as a video (.mp4, .webm or .gif) with ffmpeg\n"
         "  --record-every K   record every K-th " +
         steps + " (default " + std::to_string(kDefaultRecordEvery) +
         ")\n"
         "  --runs R           run R headless runs of seeds N, N+1, ... (colony programs; needs"
         " --ticks)\n"
         "  --jobs J           with --runs: on J threads (default: one per core)\n"
         "  --summary          write the headless run's summary as CSV on stdout (colony"
         " programs)\n"
         "  --help             show this help\n"
         "  --version          show the version\n";
}

}  // namespace run
