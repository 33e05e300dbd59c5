#include "run/ensemble.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/halt.h"
#include "platform/headless_backend.h"
#include "platform/random.h"
#include "run/interrupt.h"
#include "run/open_files.h"

namespace run {

bool WritesToFile(std::FILE* stream) {
  struct stat s {};
  return fstat(fileno(stream), &s) == 0 && S_ISREG(s.st_mode);
}

std::string SeededName(const std::string& path, std::uint64_t seed) {
  std::filesystem::path p(path);
  if (!p.has_filename()) return path;  // refused as a file name by the run itself
  const std::string stem = p.stem().string(), extension = p.extension().string();
  p.replace_filename(stem + "-" + std::to_string(seed) + extension);
  return p.string();
}

Options RunOptions(const Options& options, std::uint64_t seed) {
  Options o = options;
  o.seed = seed;
  o.runs.reset();
  o.jobs.reset();
  o.summary = true;
  for (std::string* path : {&o.snapshot, &o.stats, &o.record, &o.checkpoint})
    if (!path->empty()) *path = SeededName(*path, seed);
  return o;
}

namespace {

// Writes what the run of `seed` leaves in the ensemble's output; returns its exit code.
int PutOut(const ProgramFacts& info, std::uint64_t seed, const RunResult& result,
           StandardOutput& out) {
  if (result.HasRow()) out.Put(result.summary_row + "\n");
  const auto say = [&](const std::string& report) {
    std::fprintf(stderr, "%s: seed %llu: %s\n", info.name.c_str(),
                 static_cast<unsigned long long>(seed), report.c_str());
  };
  for (const auto& l : result.lost) say(l.report);
  const int code = result.ExitCode();
  if (result.halted)
    say(result.halt_report.empty() ? "ended with exit code " + std::to_string(code)
                                   : result.halt_report);
  else if (code != 0 && result.lost.empty())
    say("ended with exit code " + std::to_string(code));
  return code;
}

// Opens, then drops, the outputs of the run of `seed`; nothing is left behind. Returns 0, or the
// exit code after saying why they cannot be made.
int RefusedOutputs(const Options& options, const ProgramFacts& info, std::uint64_t seed) {
  platform::HeadlessBackend backend(platform::HeadlessBackend::kNoInput);
  RunContext probe(RunOptions(options, seed), backend, info.steps, false);
  try {
    probe.OpenOutputs();
  } catch (const platform::Halt& halt) {
    std::fprintf(stderr, "%s: %s\n", info.name.c_str(), halt.Report().c_str());
    return halt.Code();
  }
  probe.FinishOutputs();
  return 0;
}

}  // namespace

int RunEnsemble(const Options& options, const ProgramFacts& info,
                const std::function<int(RunContext&)>& body, StandardOutput& out,
                const std::string& command, std::optional<std::chrono::microseconds> slice) {
  const auto start = std::chrono::steady_clock::now();
  const Origin origin = Origin::Now(info.name, command, options.ticks);
  const std::uint64_t first = options.seed ? *options.seed : platform::Random::ClockSeed();
  const auto runs = static_cast<std::size_t>(*options.runs);
  // Outputs that cannot be made for the first seed (no such directory, no ffmpeg) can be made
  // for none: one line, as a run alone says it, instead of one for every run.
  if (const int refused = RefusedOutputs(options, info, first); refused != 0) return refused;
  RunPlan plan{info.name, runs, options.jobs ? *options.jobs : DefaultJobs(), {}};
  if (info.memory_per_run) plan.memory_per_run = info.memory_per_run(options);
  if (slice) plan.slice = *slice;
  const auto say = [&info](const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", info.name.c_str(), line.c_str());
  };
  // As many at once as the memory holds, and as the limit on open files leaves room for.
  const std::size_t cores = JobsForOpenFiles(options, info.name, PlanThreads(plan, say));
  // The runs begun but waiting for their turn hold their files too; fewer begun is not said,
  // as it changes only how the tail is shared.
  Slicing slicing = PlanSlicing(plan, cores);
  slicing.in_flight =
      std::max(cores, JobsForOpenFiles(options, info.name, slicing.in_flight, false));
  const bool notes = WritesToFile(stdout);
  out.Put((notes ? CommentLines(origin.ToNotes()) : std::string()) + info.SummaryHeader() + "\n");

  int code = 0;
  // An interrupt, or a standard output gone, ends the runs under way at their tick; no new one
  // starts.
  const std::size_t ended = RunInOrder<RunResult>(
      runs, slicing,
      [&](std::size_t i, Turn& turn) {
        platform::HeadlessBackend backend(platform::HeadlessBackend::kNoInput);
        return RunOnce(RunOptions(options, first + i), backend, info, body, false, command, &turn);
      },
      [&](std::size_t i, RunResult& result) {
        const int run_code = PutOut(info, first + i, result, out);
        if (code == 0) code = run_code;
      },
      [] { return StopRequested() == 0; }, nullptr, say);
  if (code == 0 && InterruptSignal() != 0) code = InterruptExitCode(InterruptSignal());
  if (notes) {
    // The ensemble's end: every run it started ran to --ticks, or an interrupt cut it short.
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const EndReason reason = ReasonOf(false, 0, InterruptSignal() == 0, InterruptSignal(), false);
    out.Put(CommentLines({{"end", std::string(EndName(reason))},
                          {"runs_ended", std::to_string(ended)},
                          {"wall_s", Seconds(wall.count())}}));
  }
  return code;
}

}  // namespace run
