// Fuzzes the shared command line: the input, split at NUL bytes, is an argument list. The
// parser must either accept it with exactly the options an independent reading of the flags
// gives, or refuse it with one line, never both and never a crash.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run/cli.h"

namespace {

// A whole number of digits only (the sign handled by the caller), or nothing on overflow.
std::optional<std::uint64_t> Digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// A count of at least 1 that fits 63 bits.
std::optional<std::int64_t> Count(std::string_view s) {
  const auto v = Digits(s);
  if (!v || *v < 1 || *v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(*v);
}

// A video's name: longer than its extension, which is matched without regard to case.
bool EndsWith(std::string_view s, std::string_view end) {
  if (s.size() <= end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = s[s.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

// "X,Y", each digits only, on the screen.
std::optional<run::Point> PointOf(std::string_view s) {
  const auto comma = s.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = Digits(s.substr(0, comma)), y = Digits(s.substr(comma + 1));
  if (!x || !y || *x > 639 || *y > 479) return std::nullopt;
  return run::Point{static_cast<int>(*x), static_cast<int>(*y)};
}

// What the flags should give, or nothing when the line is to be refused.
std::optional<run::Options> Expected(const std::vector<std::string>& args) {
  run::Options o;
  std::vector<std::string> named;
  const auto was = [&named](const char* f) {
    for (const std::string& n : named)
      if (n == f) return true;
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> value;
    if (flag.rfind("--", 0) == 0 && flag.find('=') != std::string::npos) {
      value = flag.substr(flag.find('=') + 1);
      flag = flag.substr(0, flag.find('='));
    }
    if (flag == "-h") flag = "--help";
    const bool plain = flag == "--headless" || flag == "--help" || flag == "--version" ||
                       flag == "--summary" || flag == "--controls" || flag == "--paused";
    const bool valued = flag == "--seed" || flag == "--ticks" || flag == "--snapshot" ||
                        flag == "--stats" || flag == "--params" || flag == "--heap-kib" ||
                        flag == "--record" || flag == "--record-every" || flag == "--runs" ||
                        flag == "--jobs" || flag == "--checkpoint" ||
                        flag == "--checkpoint-if-stopped" || flag == "--checkpoint-every" ||
                        flag == "--resume" || flag == "--speed" || flag == "--inspect";
    if (!plain && !valued) return std::nullopt;
    if (plain && value) return std::nullopt;
    if (valued && !value) {
      if (i + 1 >= args.size()) return std::nullopt;
      value = args[++i];
    }
    // A flag given twice is refused, not taken the second time.
    if (was(flag.c_str())) return std::nullopt;
    named.push_back(flag);
    if (flag == "--headless") o.headless = true;
    if (flag == "--help") o.help = true;
    if (flag == "--version") o.version = true;
    if (flag == "--summary") o.summary = true;
    if (flag == "--controls") o.controls = true;
    if (flag == "--paused") o.paused = true;
    if (flag == "--runs") {
      const auto v = Count(*value);
      if (!v || *v > run::kMaxRuns) return std::nullopt;
      o.runs = *v;
    }
    if (flag == "--jobs") {
      const auto v = Count(*value);
      if (!v || *v > run::kMaxJobs) return std::nullopt;
      o.jobs = static_cast<unsigned>(*v);
    }
    if (flag == "--speed") {
      const auto v = Count(*value);
      if (!v || *v > run::kMaxSpeed) return std::nullopt;
      o.speed = *v;
    }
    if (flag == "--inspect") {
      o.inspect = PointOf(*value);
      if (!o.inspect) return std::nullopt;
    }
    if (flag == "--seed") {
      const auto v = Digits(*value);
      if (!v) return std::nullopt;
      o.seed = *v;
    }
    if (flag == "--ticks" || flag == "--record-every" || flag == "--checkpoint-every") {
      const auto v = Count(*value);
      if (!v) return std::nullopt;
      if (flag == "--ticks")
        o.ticks = *v;
      else if (flag == "--record-every")
        o.record_every = *v;
      else
        o.checkpoint_every = *v;
    }
    if (flag == "--heap-kib") {
      const auto v = Digits(*value);
      if (!v || *v < 1 || *v > run::kMaxHeapKib) return std::nullopt;
      o.heap_kib = *v;
    }
    if (flag == "--snapshot" || flag == "--stats" || flag == "--params" || flag == "--record" ||
        flag == "--checkpoint" || flag == "--checkpoint-if-stopped" || flag == "--resume") {
      if (value->empty()) return std::nullopt;
      if (flag == "--record" && !EndsWith(*value, ".mp4") && !EndsWith(*value, ".webm") &&
          !EndsWith(*value, ".gif"))
        return std::nullopt;
      (flag == "--snapshot"                                          ? o.snapshot
       : flag == "--stats"                                           ? o.stats
       : flag == "--params"                                          ? o.params
       : flag == "--record"                                          ? o.record
       : flag == "--checkpoint" || flag == "--checkpoint-if-stopped" ? o.checkpoint
                                                                     : o.resume) = *value;
      if (flag == "--checkpoint-if-stopped") o.checkpoint_if_stopped = true;
    }
  }
  if (was("--record-every") && o.record.empty()) return std::nullopt;
  // One file holds the run's checkpoint, written at every end or only at one before --ticks.
  if (was("--checkpoint") && was("--checkpoint-if-stopped")) return std::nullopt;
  if (o.checkpoint_every && o.checkpoint.empty()) return std::nullopt;
  // An ensemble runs headless to a tick count, on seeds that stay below 2^64, unwatched.
  if (o.jobs && !o.runs) return std::nullopt;
  if (o.runs && (!o.headless || !o.ticks)) return std::nullopt;
  if (o.summary && !o.headless) return std::nullopt;
  if (o.runs && o.seed && *o.seed > UINT64_MAX - static_cast<std::uint64_t>(*o.runs - 1))
    return std::nullopt;
  if (o.paused && !o.controls) return std::nullopt;
  if (o.runs && (o.controls || o.speed || o.inspect)) return std::nullopt;
  if (o.inspect && o.summary) return std::nullopt;
  // A checkpoint holds its run's seed, parameters and heap, and an ensemble starts its own.
  if (!o.resume.empty() && (o.runs || was("--seed") || was("--params") || was("--heap-kib")))
    return std::nullopt;
  // Outputs naming one file are the run's to refuse, by what the names lead to.
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size && args.size() < 24; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (args.size() < 24) args.push_back(current);
  std::vector<const char*> argv = {"prog"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  const run::CommandLine line = run::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  const std::optional<run::Options> expected = Expected(args);
  if (expected.has_value() != line.error.empty()) std::abort();
  if (expected && !(*expected == line.options)) std::abort();
  // A refusal is one line that a user can read: no line end inside, and not empty.
  if (!expected && (line.error.find('\n') != std::string::npos)) std::abort();
  return 0;
}
