// The ensemble of a command line (--runs): many headless runs of one program in one process, as
// a run plan (run/run_plan.h). Owns what is the command line's: each run's options (its seed
// and output names, checked once before any run), and putting the runs' summary rows and
// failures out in seed order. Every run owns its context, back end, screen, random generator,
// heap and world, so runs share nothing that changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "run/cli.h"
#include "run/memory_plan.h"
#include "run/program.h"
#include "run/run_context.h"
#include "run/run_once.h"
#include "run/run_plan.h"

namespace run {

// `path` with "-<seed>" before its extension: "e.csv" -> "e-17.csv", "dir/run" -> "dir/run-17".
std::string SeededName(const std::string& path, std::uint64_t seed);

// The options of the run of `seed` in the ensemble of `options`: that seed, the output names
// seeded, --summary on, no --runs or --jobs.
Options RunOptions(const Options& options, std::uint64_t seed);

// The ensemble of `options` (--runs R, --jobs J, headless, --ticks): runs of seeds S..S+R-1 (S
// from --seed, else the clock), min(J, R) at once, each taking the next seed; fewer, with
// one line saying so before any run, when that many runs at once would not fit the memory
// available (ProgramFacts::memory_per_run, AvailableMemory). The header of
// the summary columns goes to stdout first, then each run's row in seed order, as soon as it
// and every lower seed are done; a run that does not end with 0 has no row and gets one line per
// failure on stderr, "<program>: seed <N>: <report>". No run's stderr summary is written.
// Outputs that cannot be made for the first seed stop the ensemble before any run, with one
// line and exit 64, as a run alone stops. When stdout is a regular file, the ensemble's
// provenance comes before the header as "# key value" lines and how it ended after the rows.
// The rows go to `out`; once it fails, the runs under way end at their step (as on an
// interrupt) and no more start.
// Up to kInFlightPerCore times as many runs may be begun (as far as the memory and the open
// files hold them); in the ensemble's tail they take turns, `slice` each (RunPlan's unless
// told), on the J that go at once (run/pool.h), which changes nothing a run writes.
// Returns 0, or the exit code of the failing run of the lowest seed.
int RunEnsemble(const Options& options, const ProgramFacts& info,
                const std::function<int(RunContext&)>& body, StandardOutput& out,
                const std::string& command = "",
                std::optional<std::chrono::microseconds> slice = std::nullopt);

// Whether `stream` writes to a regular file (not a terminal or a pipe): where the summary's
// notes go, as a table kept in a file should say where it came from, while a pipe into another
// tool gets the table alone.
bool WritesToFile(std::FILE* stream);

}  // namespace run
