// The command line shared by the three programs.
// Without arguments a program behaves as its own rules say; the flags only add a headless run,
// a fixed seed, a step limit, a final picture and the outputs and settings of experiments.
// Checks each value's form, and the flags that only go with others, here; leaves acting on
// them, and refusing a flag a program does not take, to each program's run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
  bool help = false;
  bool version = false;
};

struct CommandLine {
  Options options;
  std::string error;  // one line naming the flag; empty when the line was good
};

CommandLine ParseCommandLine(int argc, const char* const* argv);
// `steps` names what --ticks counts in this program ("tick", "pass").
std::string Usage(const std::string& program, const std::string& steps);

}  // namespace run
