// The command line shared by the three programs.
// Without arguments a program behaves as its own rules say; the flags only add a headless run,
// a fixed seed, a step limit, a final picture and the outputs and settings of experiments.
// One table of flags (kFlags) drives the parsing, the usage text and the refusal of a flag a
// program does not take; each value's form, and the flags that only go with others, are
// checked here too, so that a run only ever sees a line it can act on.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace run {

// The version of the programs, as --version and the statistics files give it.
std::string_view Version();

// Exit code of a bad command line (the usual EX_USAGE).
constexpr int kUsageExit = 64;

// --heap-kib takes 1 to this many KiB (64 MiB).
constexpr std::size_t kMaxHeapKib = 65536;
// Record every this many steps unless told: a 20,000-tick run gives about a minute at 30 frames
// per second.
constexpr std::int64_t kDefaultRecordEvery = 11;
// An ensemble (--runs) has at most this many runs, on at most this many threads (--jobs).
constexpr std::int64_t kMaxRuns = 1000000;
constexpr unsigned kMaxJobs = 1024;
// --speed takes 1 to this many steps per second.
constexpr std::int64_t kMaxSpeed = 1000000;

// A point of the screen, as --inspect names it.
struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Options {
  bool headless = false;
  std::optional<std::uint64_t> seed;
  std::optional<std::int64_t> ticks;    // end as if Enter were pressed after this many steps
  std::string snapshot;                 // PNG of the final screen, when not empty
  std::string stats;                    // CSV of per-tick statistics, when not empty
  std::string params;                   // parameter file on this machine, when not empty
  std::optional<std::size_t> heap_kib;  // capacity of the program's heap
  std::string record;                   // video of the screen, when not empty
  std::int64_t record_every = kDefaultRecordEvery;
  // --runs: an ensemble of this many headless runs of seeds --seed, --seed + 1, ...; each run's
  // output names get "-<seed>" before their extension.
  std::optional<std::int64_t> runs;
  std::optional<unsigned> jobs;  // threads of the ensemble; unset: one per core
  bool summary = false;          // a headless run's summary as a CSV line on stdout
  std::string checkpoint;        // the run's whole state at its end, when not empty
  // --checkpoint-if-stopped: that state only when the run ends before --ticks (a signal, a key,
  // the window closed); one that reaches --ticks writes none at its end.
  bool checkpoint_if_stopped = false;
  std::optional<std::int64_t> checkpoint_every;  // also after every this many steps
  std::string resume;                            // a checkpoint to go on from, when not empty
  std::optional<std::int64_t> speed;             // at most this many steps per second
  bool controls = false;                         // keys pause, step and change the speed
  bool paused = false;                           // with controls: paused before the first step
  std::optional<Point> inspect;                  // the individuals there, after the last step
  bool help = false;
  bool version = false;
  bool operator==(const Options&) const = default;
};

// Every flag, in the order of the usage text.
enum class Flag {
  kHeadless,
  kSeed,
  kTicks,
  kSnapshot,
  kStats,
  kParams,
  kHeapKib,
  kRecord,
  kRecordEvery,
  kRuns,
  kJobs,
  kSummary,
  kCheckpoint,
  kCheckpointIfStopped,
  kCheckpointEvery,
  kResume,
  kSpeed,
  kControls,
  kPaused,
  kInspect,
  kHelp,
  kVersion,
};
inline constexpr std::size_t kFlagCount = static_cast<std::size_t>(Flag::kVersion) + 1;

// The flags a program takes.
class FlagSet {
 public:
  static FlagSet All() { return FlagSet().Set(~std::bitset<kFlagCount>()); }
  // Every flag but `flags`.
  static FlagSet AllBut(std::initializer_list<Flag> flags) { return All().Without(flags); }
  bool Has(Flag f) const { return bits_.test(static_cast<std::size_t>(f)); }
  FlagSet Without(std::initializer_list<Flag> flags) const {
    FlagSet set = *this;
    for (Flag f : flags) set.bits_.reset(static_cast<std::size_t>(f));
    return set;
  }

 private:
  FlagSet& Set(std::bitset<kFlagCount> bits) {
    bits_ = bits;
    return *this;
  }
  std::bitset<kFlagCount> bits_;
};

// One row of the table.
struct FlagSpec {
  Flag flag;
  std::string_view name;   // "--seed"
  std::string_view value;  // the value's name in the usage ("N", "FILE"); empty for a switch
  // The usage line's text; "STEP" stands for what the program's --ticks counts.
  std::string_view help;
  // Takes `value` (the flag's argument, empty for a switch) into `options`; false, with the
  // refusal in `error`, when its form is bad.
  bool (*take)(std::string_view value, Options& options, std::string& error);
};
// The table, in the order of Flag.
std::span<const FlagSpec> Flags();

// What a program says of its command line: its name, what its --ticks counts, the flags it
// takes and, for a flag it refuses, why (a few words), shown in the refusal.
struct CommandLineRules {
  std::string program;
  std::string steps = "step";
  FlagSet flags = FlagSet::All();
  std::span<const std::pair<Flag, std::string_view>> reasons = {};
};

struct CommandLine {
  Options options;
  std::string error;  // one line naming the flag; empty when the line was good
};

// Parses a whole line as `rules` takes it: a flag the program does not take is refused as
// "<flag>: not taken by <program>" with the reason when there is one.
CommandLine ParseCommandLine(int argc, const char* const* argv, const CommandLineRules& rules);
// The same for a program that takes every flag.
CommandLine ParseCommandLine(int argc, const char* const* argv);
// The usage text of the flags `rules` takes, one line each after the synopsis.
std::string Usage(const CommandLineRules& rules);

}  // namespace run
