/*
 * Turns argv into an Options value or a one-line refusal, and prints the usage text, both from the
 * single table kTable. ParseCommandLine goes through the arguments left to right, looks each name
 * up with Find and hands the value to that row's `take` function, which checks its form and stores
 * it; the first fault ends the parse. PartnerError runs once after the last argument, so flags
 * that depend on each other may come in any order. Spec indexes the table by Flag, so the rows
 * must stand in the order of that enum.
 */
#include "run/cli.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "platform/screen.h"
#include "run/build_info.h"
#include "run/recorder.h"

namespace run {

std::string_view Version() {
  return Build().version;
}

namespace {

// A value as a refusal quotes it: control characters shown as \xNN, so that the refusal stays
// one line whatever was typed.
std::string Shown(std::string_view text) {
  std::string out;
  // The unsigned type matters: as a negative char, a byte above 127 would pass the test for
  // control characters and index `hex` out of range. A tab (9) comes out as \x09 and byte 127 as
  // \x7f.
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

// A whole number from `low` to `high`; else false, with the refusal in `error`, which names the
// range ("of at least" when only the type bounds it above), or says that a number of digits
// only is too large for any value the flag takes.
template <class T>
bool BoundedNumber(std::string_view flag, std::string_view text, T low, T high, T& value,
                   std::string& error) {
  const char* end = text.data() + text.size();
  // from_chars skips no spaces and takes no plus sign, and no minus for an unsigned T. `value` may
  // be written even when the range test then refuses it, so callers read it only after true.
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  // Empty text also has stop == end, hence the first test. Trailing characters, as in "12x", leave
  // `stop` short of the end and get the general refusal below.
  if (!text.empty() && stop == end) {
    if (ec == std::errc() && value >= low && value <= high) return true;
    // This is overflow of T itself, not merely passing `high`: --jobs 99999999999 is told "too
    // large, at most 1024", while --jobs 2000 fits an unsigned and gets the range message. A
    // negative number too long for a signed T also goes on to the range message, as "too large"
    // would mislead.
    if (ec == std::errc::result_out_of_range && text.front() != '-') {
      error =
          std::string(flag) + ": too large, at most " + std::to_string(high) + ": " + Shown(text);
      return false;
    }
  }
  // With T's own maximum as `high` the upper bound says nothing useful, so --ticks reads "of at
  // least 1" and --speed "from 1 to 1000000". A `low` of 0 keeps both ends, as for --seed.
  const std::string range = high == std::numeric_limits<T>::max() && low > 0
                                ? "of at least " + std::to_string(low)
                                : "from " + std::to_string(low) + " to " + std::to_string(high);
  error = std::string(flag) + ": not a whole number " + range + ": " + Shown(text);
  return false;
}

constexpr std::int64_t kMaxCount = std::numeric_limits<std::int64_t>::max();
// The screen's size, which --inspect's point must lie in.
constexpr unsigned kInspectWidth = platform::Screen::kWidth;
constexpr unsigned kInspectHeight = platform::Screen::kHeight;

// The lower bound of 1 is relied on later: PartnerError subtracts 1 from the number of runs and
// casts it to unsigned. `out` stays unset when the text is refused.
bool Count(std::string_view flag, std::string_view text, std::int64_t high,
           std::optional<std::int64_t>& out, std::string& error) {
  std::int64_t v;
  if (!BoundedNumber(flag, text, std::int64_t{1}, high, v, error)) return false;
  out = v;
  return true;
}

bool FileName(std::string_view flag, std::string_view text, std::string& out, std::string& error) {
  // An empty string in Options means that the flag was not given, so "--stats=" has to be refused
  // here or it would pass as no flag at all.
  if (text.empty()) {
    error = std::string(flag) + ": empty file name";
    return false;
  }
  out = std::string(text);
  return true;
}

// The lambdas capture nothing, so they convert to the plain function pointer in FlagSpec. For a
// switch, `return o.headless = true` both stores the value and reports success.
constexpr FlagSpec kTable[] = {
    {Flag::kHeadless, "--headless", "", "run without a window; keys come from standard input",
     [](std::string_view, Options& o, std::string&) { return o.headless = true; }},
    {Flag::kSeed, "--seed", "N", "seed the random generator with N instead of the clock",
     [](std::string_view v, Options& o, std::string& e) {
       std::uint64_t seed;
       if (!BoundedNumber("--seed", v, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max(),
                          seed, e))
         return false;
       // Kept as an optional, so that --seed 0 differs from no seed.
       o.seed = seed;
       return true;
     }},
    {Flag::kTicks, "--ticks", "N", "end as if Enter were pressed after STEP N",
     [](std::string_view v, Options& o, std::string& e) {
       return Count("--ticks", v, kMaxCount, o.ticks, e);
     }},
    {Flag::kSnapshot, "--snapshot", "FILE", "write the final screen to FILE as a PNG picture",
     [](std::string_view v, Options& o, std::string& e) {
       return FileName("--snapshot", v, o.snapshot, e);
     }},
    {Flag::kStats, "--stats", "FILE", "write one CSV row of counts per tick to FILE",
     [](std::string_view v, Options& o, std::string& e) {
       return FileName("--stats", v, o.stats, e);
     }},
    {Flag::kParams, "--params", "FILE", "read the eleven parameters from FILE",
     [](std::string_view v, Options& o, std::string& e) {
       return FileName("--params", v, o.params, e);
     }},
    {Flag::kHeapKib, "--heap-kib", "N", "give the program a heap of N KiB, 1 to 65536",
     [](std::string_view v, Options& o, std::string& e) {
       std::size_t kib;
       if (!BoundedNumber("--heap-kib", v, std::size_t{1}, kMaxHeapKib, kib, e)) return false;
       o.heap_kib = kib;
       return true;
     }},
    {Flag::kRecord, "--record", "FILE", "record the screen as a video (.mp4, .webm or .gif)",
     [](std::string_view v, Options& o, std::string& e) {
       // The name is already in o.record when its ending is refused; the options count only when
       // the parse leaves `error` empty.
       if (!FileName("--record", v, o.record, e)) return false;
       if (!VideoContainer(v).empty()) return true;
       e = "--record: the file name must end in .mp4, .webm or .gif: " + Shown(v);
       return false;
     }},
    {Flag::kRecordEvery, "--record-every", "K", "record every K-th STEP (default 11)",
     [](std::string_view v, Options& o, std::string& e) {
       // record_every is a plain number with a default, not an optional, so Count fills a local
       // first. PartnerError therefore asks whether the flag was named, as the number cannot tell.
       std::optional<std::int64_t> every;
       if (!Count("--record-every", v, kMaxCount, every, e)) return false;
       o.record_every = *every;
       return true;
     }},
    {Flag::kRuns, "--runs", "R", "run R headless runs of seeds N, N+1, ... (needs --ticks)",
     [](std::string_view v, Options& o, std::string& e) {
       return Count("--runs", v, kMaxRuns, o.runs, e);
     }},
    {Flag::kJobs, "--jobs", "J", "with --runs: J runs at once (default: one per core)",
     [](std::string_view v, Options& o, std::string& e) {
       unsigned jobs;
       if (!BoundedNumber("--jobs", v, 1u, kMaxJobs, jobs, e)) return false;
       o.jobs = jobs;
       return true;
     }},
    {Flag::kSummary, "--summary", "", "write the headless run's summary as CSV on stdout",
     [](std::string_view, Options& o, std::string&) { return o.summary = true; }},
    {Flag::kCheckpoint, "--checkpoint", "FILE", "write the run's whole state to FILE at its end",
     [](std::string_view v, Options& o, std::string& e) {
       return FileName("--checkpoint", v, o.checkpoint, e);
     }},
    {Flag::kCheckpointIfStopped, "--checkpoint-if-stopped", "FILE",
     "write the run's whole state to FILE if it stops before --ticks",
     [](std::string_view v, Options& o, std::string& e) {
       // Both checkpoint flags store their file in o.checkpoint; this switch alone tells them
       // apart afterwards.
       o.checkpoint_if_stopped = true;
       return FileName("--checkpoint-if-stopped", v, o.checkpoint, e);
     }},
    {Flag::kCheckpointEvery, "--checkpoint-every", "N",
     "with --checkpoint(-if-stopped): also after every N-th STEP",
     [](std::string_view v, Options& o, std::string& e) {
       return Count("--checkpoint-every", v, kMaxCount, o.checkpoint_every, e);
     }},
    {Flag::kResume, "--resume", "FILE", "go on with the run checkpointed in FILE",
     [](std::string_view v, Options& o, std::string& e) {
       return FileName("--resume", v, o.resume, e);
     }},
    {Flag::kSpeed, "--speed", "N", "run at most N STEPs per second, for watching",
     [](std::string_view v, Options& o, std::string& e) {
       return Count("--speed", v, kMaxSpeed, o.speed, e);
     }},
    {Flag::kControls, "--controls", "",
     "keys: Space pauses, . or Right steps, + and - change the speed",
     [](std::string_view, Options& o, std::string&) { return o.controls = true; }},
    {Flag::kPaused, "--paused", "", "with --controls: wait paused before the first STEP",
     [](std::string_view, Options& o, std::string&) { return o.paused = true; }},
    {Flag::kInspect, "--inspect", "X,Y", "print the individuals at X,Y after the last STEP",
     [](std::string_view v, Options& o, std::string& e) {
       const auto comma = v.find(',');
       unsigned x = 0, y = 0;  // unsigned: no sign is taken, not even "-0"
       std::string ignored;
       // The comma test must come first: npos + 1 wraps to 0, so without it "5" would be read
       // twice and taken as the point 5,5. A second comma, as in "3,4,5", fails in the Y part,
       // where the number stops before the end.
       if (comma == std::string_view::npos ||
           !BoundedNumber("--inspect", v.substr(0, comma), 0u, kInspectWidth - 1, x, ignored) ||
           !BoundedNumber("--inspect", v.substr(comma + 1), 0u, kInspectHeight - 1, y, ignored)) {
         // One message for the whole point replaces whatever BoundedNumber said of a single
         // coordinate.
         e = "--inspect: not a point X,Y with X from 0 to " + std::to_string(kInspectWidth - 1) +
             " and Y from 0 to " + std::to_string(kInspectHeight - 1) + ": " + Shown(v);
         return false;
       }
       o.inspect = Point{static_cast<int>(x), static_cast<int>(y)};
       return true;
     }},
    {Flag::kHelp, "--help", "", "show this help",
     [](std::string_view, Options& o, std::string&) { return o.help = true; }},
    {Flag::kVersion, "--version", "", "show the version",
     [](std::string_view, Options& o, std::string&) { return o.version = true; }},
};
// A Flag added without its row, or a row without its Flag, stops the build here. The order of the
// rows is not compared, so a new row must be put at its enumerator's place by hand.
static_assert(std::size(kTable) == kFlagCount);

const FlagSpec* Find(std::string_view name) {
  // Mapped before the search, so "-h --help" counts as the same flag given twice. Names must match
  // in full; no abbreviation is accepted.
  if (name == "-h") name = "--help";
  for (const FlagSpec& f : kTable)
    if (f.name == name) return &f;
  return nullptr;
}

const FlagSpec& Spec(Flag flag) {
  return kTable[static_cast<std::size_t>(flag)];
}

// A reason only adds to the text: whether a flag is refused depends on rules.flags, and a reason
// listed for a flag the program takes is never shown.
std::string NotTaken(Flag flag, const CommandLineRules& rules) {
  std::string error = std::string(Spec(flag).name) + ": not taken by " + rules.program;
  for (const auto& [f, why] : rules.reasons)
    if (f == flag) error += " (" + std::string(why) + ")";
  return error;
}

// The flags that only make sense with others, or not with others; empty when every one has its
// partner. `given` says which flags the line named.
std::string PartnerError(const Options& o, const std::bitset<kFlagCount>& given) {
  // Needed where Options cannot show that a flag was given: a default value, or a field that two
  // flags share. The other checks read the options themselves, and the first one that fails gives
  // the message.
  const auto named = [&given](Flag f) { return given.test(static_cast<std::size_t>(f)); };
  if (named(Flag::kRecordEvery) && o.record.empty()) return "--record-every: only with --record";
  // Both would write one file, and say opposite things of the run's end.
  if (named(Flag::kCheckpoint) && named(Flag::kCheckpointIfStopped))
    return "--checkpoint-if-stopped: not with --checkpoint (both name the run's checkpoint)";
  if (o.checkpoint_every && o.checkpoint.empty())
    return "--checkpoint-every: only with --checkpoint or --checkpoint-if-stopped";
  if (o.jobs && !o.runs) return "--jobs: only with --runs";
  if (o.runs && !o.headless) return "--runs: only with --headless (an ensemble has no window)";
  // Nothing else could end a run of an ensemble: its runs read no keys.
  if (o.runs && !o.ticks) return "--runs: only with --ticks (an ensemble reads no keys)";
  if (o.summary && !o.headless) return "--summary: only with --headless";
  // The last seed is seed + runs - 1; the test subtracts from the maximum because that sum could
  // wrap round. With the largest seed, --runs 1 passes and --runs 2 is refused.
  if (o.runs && o.seed &&
      *o.seed > std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(*o.runs - 1))
    return "--runs: the seeds from --seed " + std::to_string(*o.seed) + " would pass " +
           std::to_string(std::numeric_limits<std::uint64_t>::max());
  if (o.paused && !o.controls) return "--paused: only with --controls";
  if (o.runs) {
    // An ensemble's runs are not watched: they have no window and read no keys.
    if (o.controls) return "--controls: not with --runs (an ensemble reads no keys)";
    if (o.speed) return "--speed: not with --runs (an ensemble is not watched)";
    if (o.inspect) return "--inspect: not with --runs (its runs write only summary rows)";
  }
  if (o.inspect && o.summary)
    return "--inspect: not with --summary (both write to standard output)";
  if (!o.resume.empty()) {
    if (o.runs) return "--resume: not with --runs (an ensemble starts each of its runs)";
    for (Flag f : {Flag::kParams, Flag::kSeed, Flag::kHeapKib})
      if (named(f))
        return std::string(Spec(f).name) + ": not with --resume (the checkpoint holds it)";
  }
  return "";
}

}  // namespace

std::span<const FlagSpec> Flags() {
  return kTable;
}

// On a refusal `options` holds what was taken up to then, so callers must look at `error` first.
// --help does not cut the parse short: "--help --jobs 2" is still refused for lacking --runs.
CommandLine ParseCommandLine(int argc, const char* const* argv, const CommandLineRules& rules) {
  CommandLine result;
  Options& o = result.options;
  std::bitset<kFlagCount> given;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool has_value = false;
    // Split at the first '=' only, so "--stats=a=b.csv" names the file a=b.csv. "--stats=" counts
    // as having a value, an empty one, and does not take the next argument instead.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const FlagSpec* spec = Find(arg);
    if (spec == nullptr) {
      result.error = "unknown option: " + Shown(arg);
      return result;
    }
    const bool takes_value = !spec->value.empty();
    if (takes_value && !has_value) {
      if (i + 1 >= argc) {
        result.error = Shown(arg) + ": missing value";
        return result;
      }
      // The next argument is the value whatever it looks like: "--ticks -5" reaches BoundedNumber
      // and is refused there for its range, not as an unknown option.
      value = argv[++i];
    } else if (!takes_value && has_value) {
      result.error = Shown(arg) + ": takes no value";
      return result;
    }
    const auto index = static_cast<std::size_t>(spec->flag);
    // Taking the last of two values would hide a typing mistake in a long line.
    if (given.test(index)) {
      result.error = std::string(spec->name) + ": given twice";
      return result;
    }
    given.set(index);
    // Tested before the value is taken, so that a flag foreign to the program is refused as such
    // and not for the form of its value.
    if (!rules.flags.Has(spec->flag)) {
      result.error = NotTaken(spec->flag, rules);
      return result;
    }
    if (!spec->take(value, o, result.error)) return result;
  }
  result.error = PartnerError(o, given);
  return result;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  // The default rules take every flag, so NotTaken is not reached and this name is never shown.
  return ParseCommandLine(argc, argv, CommandLineRules{"the program"});
}

std::string Usage(const CommandLineRules& rules) {
  // The synopsis: "usage: NAME [--flag VALUE] ...", wrapped under its first flag.
  const std::string lead = "usage: " + rules.program;
  // `text` gathers the whole output, while `line` copies just the current line, to measure its
  // width.
  std::string text = lead, line = lead;
  constexpr std::size_t kWidth = 96;
  for (const FlagSpec& f : kTable) {
    if (!rules.flags.Has(f.flag)) continue;
    std::string item = "[" + std::string(f.name);
    if (!f.value.empty()) item += " " + std::string(f.value);
    item += "]";
    // The 1 is the space before the item: after a line of 90 characters, "[--jobs J]" would make
    // 101, over 96, and moves to the next line. An item is never split.
    if (line.size() + 1 + item.size() > kWidth) {
      text += "\n" + std::string(lead.size(), ' ');
      line = std::string(lead.size(), ' ');
    }
    text += " " + item;
    line += " " + item;
  }
  text += "\n";
  for (const FlagSpec& f : kTable) {
    if (!rules.flags.Has(f.flag)) continue;
    std::string head = "  " + std::string(f.name);
    if (!f.value.empty()) head += " " + std::string(f.value);
    // Help starts at column 24, or two spaces after a longer head: "  --seed N" is padded from 10
    // to 24, while the 30 characters of --checkpoint-if-stopped and its FILE grow to 32.
    head.resize(std::max<std::size_t>(head.size() + 2, 24), ' ');
    std::string help(f.help);
    // Only the first "STEP" of a row is replaced, so a help text may hold one. The search minds
    // case: "STEPs" becomes the program's word with an s, and the lowercase "steps" of --controls
    // stays.
    if (const auto at = help.find("STEP"); at != std::string::npos)
      help.replace(at, 4, rules.steps);
    text += head + help + "\n";
  }
  return text;
}

}  // namespace run
