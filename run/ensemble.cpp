#include "run/ensemble.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/halt.h"
#include "platform/headless_backend.h"
#include "platform/random.h"
#include "run/interrupt.h"

namespace run {

bool RunEnding::Written() const {
  for (const auto& l : lost)
    if (l.changes_exit) return false;
  return true;
}

RunEnding RunOnce(const Options& options, platform::Backend& backend, const ProgramInfo& info,
                  const std::function<int(RunContext&)>& body, bool progress,
                  const std::string& command) {
  // A signal stops the run as a key does.
  backend.SetStopRequest(&InterruptSignal);
  RunContext context(options, backend, info.steps, progress);
  context.SetOrigin(info.name, command);
  RunEnding ending;
  try {
    ending.code = body(context);
  } catch (const platform::Halt& halt) {
    ending.halted = true;
    ending.code = halt.Code();
    ending.halt_report = halt.Report();
  }
  context.End(ending.halted, ending.code);
  backend.Close();
  ending.lost = context.FinishOutputs();
  ending.provenance = context.Provenance();
  ending.end = context.EndNotes();
  if (!ending.halted) {
    ending.summary = context.summary();
    ending.summary_row = context.summary_row();
    if (!ending.summary_row.empty())
      ending.summary_row +=
          "," + std::string(EndName(context.end()->reason)) + "," + Seconds(context.end()->wall_s);
  }
  return ending;
}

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

unsigned DefaultJobs() {
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Writes what the run of `seed` leaves in the ensemble's output; returns its exit code.
int PutOut(const ProgramInfo& info, std::uint64_t seed, const RunEnding& ending) {
  if (ending.HasRow()) {
    std::fprintf(stdout, "%s\n", ending.summary_row.c_str());
    std::fflush(stdout);
  }
  const auto say = [&](const std::string& report) {
    std::fprintf(stderr, "%s: seed %llu: %s\n", info.name.c_str(),
                 static_cast<unsigned long long>(seed), report.c_str());
  };
  for (const auto& l : ending.lost) say(l.report);
  const int code = ending.ExitCode();
  if (ending.halted)
    say(ending.halt_report.empty() ? "ended with exit code " + std::to_string(code)
                                   : ending.halt_report);
  else if (code != 0 && ending.lost.empty())
    say("ended with exit code " + std::to_string(code));
  return code;
}

// Opens, then drops, the outputs of the run of `seed`; nothing is left behind. Returns 0, or the
// exit code after saying why they cannot be made.
int RefusedOutputs(const Options& options, const ProgramInfo& info, std::uint64_t seed) {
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

int RunEnsemble(const Options& options, const ProgramInfo& info,
                const std::function<int(RunContext&)>& body, const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const Origin origin = Origin::Now(info.name, command, options.ticks);
  const std::uint64_t first = options.seed ? *options.seed : platform::Random::ClockSeed();
  const auto runs = static_cast<std::size_t>(*options.runs);
  const std::size_t threads =
      std::min<std::size_t>(options.jobs ? *options.jobs : DefaultJobs(), runs);
  // Outputs that cannot be made for the first seed (no such directory, no ffmpeg) can be made
  // for none: one line, as a run alone says it, instead of one for every run.
  if (const int refused = RefusedOutputs(options, info, first); refused != 0) return refused;
  const bool notes = WritesToFile(stdout);
  if (notes) std::fputs(CommentLines(origin.ToNotes()).c_str(), stdout);
  std::fprintf(stdout, "%s\n", info.SummaryHeader().c_str());
  std::fflush(stdout);

  // What the runs share: the next seed to take, and under the lock the endings that wait for a
  // lower seed (as many as runs are under way at most) and the exit code so far.
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::map<std::size_t, RunEnding> waiting;
  std::size_t put_out = 0;
  int code = 0;
  const auto work = [&] {
    // An interrupt ends the runs under way at their tick; no new one starts.
    for (std::size_t i; InterruptSignal() == 0 && (i = next.fetch_add(1)) < runs;) {
      const std::uint64_t seed = first + i;
      const Options run_options = RunOptions(options, seed);
      platform::HeadlessBackend backend(platform::HeadlessBackend::kNoInput);
      RunEnding ending = RunOnce(run_options, backend, info, body, false, command);
      const std::lock_guard<std::mutex> held(lock);
      waiting.emplace(i, std::move(ending));
      for (auto w = waiting.begin(); w != waiting.end() && w->first == put_out;
           w = waiting.erase(w), ++put_out) {
        const int run_code = PutOut(info, first + put_out, w->second);
        if (code == 0) code = run_code;
      }
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  // Runs that waited for a lower seed that an interrupt kept from starting.
  for (const auto& [i, ending] : waiting) {
    const int run_code = PutOut(info, first + i, ending);
    if (code == 0) code = run_code;
  }
  if (code == 0 && InterruptSignal() != 0) code = InterruptExitCode(InterruptSignal());
  if (notes) {
    // The ensemble's end: every run it started ran to --ticks, or an interrupt cut it short.
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const EndReason reason = ReasonOf(false, 0, InterruptSignal() == 0, InterruptSignal(), false);
    std::fputs(CommentLines({{"end", std::string(EndName(reason))},
                             {"runs_ended", std::to_string(put_out + waiting.size())},
                             {"wall_s", Seconds(wall.count())}})
                   .c_str(),
               stdout);
    std::fflush(stdout);
  }
  return code;
}

}  // namespace run
