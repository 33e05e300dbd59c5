#include "run/ensemble.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/halt.h"
#include "platform/headless_backend.h"
#include "platform/random.h"
#include "run/interrupt.h"
#include "run/open_files.h"

namespace run {

bool RunEnding::Written() const {
  for (const auto& l : lost)
    if (l.changes_exit) return false;
  return true;
}

RunEnding RunOnce(const Options& options, platform::Backend& backend, const ProgramInfo& info,
                  const std::function<int(RunContext&)>& body, bool progress,
                  const std::string& command) {
  // A signal, or a standard output gone, stops the run as a key does.
  backend.SetStopRequest(&StopRequested);
  RunContext context(options, backend, info.steps, progress);
  context.SetOrigin(info.name, command);
  RunEnding ending;
  try {
    ending.code = body(context);
  } catch (const platform::Halt& halt) {
    ending.halted = true;
    ending.code = halt.Code();
    ending.halt_report = halt.Report();
  } catch (const std::bad_alloc&) {
    // The simulations say what they asked for where they make their worlds; this is anything
    // else the run could not get.
    ending.halted = true;
    ending.code = platform::kOutOfMemoryExit;
    ending.halt_report = "not enough memory for the run";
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

constexpr std::uint64_t kMiB = 1024 * 1024;

// The lines of a small file (what /proc and /sys give), read with stdio: the browser build
// carries no iostreams for the few lines the planning reads.
std::vector<std::string> LinesOf(const std::string& file) {
  std::vector<std::string> lines;
  std::FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) return lines;
  std::string line;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  std::fclose(in);
  return lines;
}

// The whole number that `text` starts with after blanks, or none ("max" and the like, or one
// too large).
std::optional<std::uint64_t> LeadingNumber(const std::string& text) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos || text[at] < '0' || text[at] > '9') return std::nullopt;
  std::uint64_t v = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    if (v > (UINT64_MAX - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// The first number of the line of `file` that starts with `key`, times `unit`.
std::optional<std::uint64_t> FieldOf(const std::string& file, const std::string& key,
                                     std::uint64_t unit) {
  for (const std::string& line : LinesOf(file))
    if (line.rfind(key, 0) == 0) {
      if (const auto v = LeadingNumber(line.substr(key.size()))) return *v * unit;
    }
  return std::nullopt;
}

// A whole file's one number ("max" and the like: none).
std::optional<std::uint64_t> NumberIn(const std::string& file) {
  const std::vector<std::string> lines = LinesOf(file);
  if (lines.empty()) return std::nullopt;
  return LeadingNumber(lines.front());
}

void Lower(std::optional<std::uint64_t>& room, std::optional<std::uint64_t> other) {
  if (other && (!room || *other < *room)) room = other;
}

// The room under the memory limits of the process's control group and those above it (a
// batch job's limit is often on a parent): version 2, or version 1's memory controller.
std::optional<std::uint64_t> ControlGroupRoom() {
  std::optional<std::uint64_t> room;
  for (const std::string& line : LinesOf("/proc/self/cgroup")) {
    const auto first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string base, limit_file, usage_file;
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      base = "/sys/fs/cgroup", limit_file = "memory.max", usage_file = "memory.current";
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      base = "/sys/fs/cgroup/memory", limit_file = "memory.limit_in_bytes",
      usage_file = "memory.usage_in_bytes";
    } else {
      continue;
    }
    // From the group up to the root of what this process sees (inside a container the group's
    // own path may not be there).
    for (std::filesystem::path group = line.substr(second + 1);; group = group.parent_path()) {
      const std::string dir = base + group.string();
      const auto limit = NumberIn(dir + "/" + limit_file);
      const auto usage = NumberIn(dir + "/" + usage_file);
      // Version 1 writes "no limit" as a number near 2^63.
      if (limit && usage && *limit < (std::uint64_t{1} << 62))
        Lower(room, *limit > *usage ? *limit - *usage : 0);
      if (group == group.parent_path() || group.empty()) break;
    }
  }
  return room;
}

std::optional<std::uint64_t> UnderLimit(int resource, const char* used_key) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::uint64_t used = FieldOf("/proc/self/status", used_key, 1024).value_or(0);
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

std::string Amount(std::uint64_t bytes) {
  char text[32];
  if (bytes >= 1024 * kMiB)
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * kMiB));
  else
    std::snprintf(text, sizeof text, "%llu MiB",
                  static_cast<unsigned long long>((bytes + kMiB - 1) / kMiB));
  return text;
}

// The address space every thread of the pool reserves: its stack, and the memory arena the C
// library gives a thread that allocates (reserved whole, 64 MiB, however little it holds).
std::uint64_t ThreadBytes() {
  constexpr std::uint64_t kArena = 64 * kMiB;
  pthread_attr_t attributes;
  std::size_t stack = 8 * kMiB;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }
  return stack + kArena;
}

// The threads the ensemble runs on: `threads`, or as many runs as fit the memory there is,
// said in one line.
std::size_t ThreadsThatFit(const Options& options, const ProgramInfo& info, std::size_t threads) {
  if (!info.memory_per_run || threads <= 1) return threads;
  RunMemory need = info.memory_per_run(options);
  need.address_space += ThreadBytes();
  const MemoryRoom room = AvailableMemory();
  const std::size_t fit = RunsThatFit(threads, need, room);
  if (fit < threads) {
    const bool by_resident =
        room.resident && need.resident > 0 && *room.resident / need.resident == fit;
    const std::uint64_t each = by_resident ? need.resident : need.address_space;
    std::fprintf(stderr,
                 "%s: %zu runs at once would take about %s of %s and %s is left: %zu at once\n",
                 info.name.c_str(), threads, Amount(each * threads).c_str(),
                 by_resident ? "memory" : "address space",
                 Amount(by_resident ? *room.resident : *room.address_space).c_str(), fit);
  }
  return fit;
}

// Writes what the run of `seed` leaves in the ensemble's output; returns its exit code.
int PutOut(const ProgramInfo& info, std::uint64_t seed, const RunEnding& ending,
           StandardOutput& out) {
  if (ending.HasRow()) out.Put(ending.summary_row + "\n");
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

MemoryRoom AvailableMemory() {
  MemoryRoom room;
  Lower(room.resident, FieldOf("/proc/meminfo", "MemAvailable:", 1024));
  Lower(room.resident, ControlGroupRoom());
  Lower(room.address_space, UnderLimit(RLIMIT_AS, "VmSize:"));
  Lower(room.address_space, UnderLimit(RLIMIT_DATA, "VmData:"));
  return room;
}

std::size_t RunsThatFit(std::size_t jobs, const RunMemory& need, const MemoryRoom& room) {
  std::size_t fit = jobs;
  if (room.resident && need.resident > 0)
    fit = std::min<std::uint64_t>(fit, *room.resident / need.resident);
  if (room.address_space && need.address_space > 0)
    fit = std::min<std::uint64_t>(fit, *room.address_space / need.address_space);
  return std::max<std::size_t>(fit, 1);
}

int RunEnsemble(const Options& options, const ProgramInfo& info,
                const std::function<int(RunContext&)>& body, StandardOutput& out,
                const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const Origin origin = Origin::Now(info.name, command, options.ticks);
  const std::uint64_t first = options.seed ? *options.seed : platform::Random::ClockSeed();
  const auto runs = static_cast<std::size_t>(*options.runs);
  // Outputs that cannot be made for the first seed (no such directory, no ffmpeg) can be made
  // for none: one line, as a run alone says it, instead of one for every run.
  if (const int refused = RefusedOutputs(options, info, first); refused != 0) return refused;
  const std::size_t threads = JobsForOpenFiles(
      options, info.name,
      ThreadsThatFit(options, info,
                     std::min<std::size_t>(options.jobs ? *options.jobs : DefaultJobs(), runs)));
  const bool notes = WritesToFile(stdout);
  out.Put((notes ? CommentLines(origin.ToNotes()) : std::string()) + info.SummaryHeader() + "\n");

  // What the runs share: the next seed to take, and under the lock the endings that wait for a
  // lower seed (as many as runs are under way at most) and the exit code so far.
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::map<std::size_t, RunEnding> waiting;
  std::size_t put_out = 0;
  int code = 0;
  const auto work = [&] {
    // An interrupt, or a standard output gone, ends the runs under way at their tick; no new
    // one starts.
    for (std::size_t i; StopRequested() == 0 && (i = next.fetch_add(1)) < runs;) {
      const std::uint64_t seed = first + i;
      const Options run_options = RunOptions(options, seed);
      platform::HeadlessBackend backend(platform::HeadlessBackend::kNoInput);
      RunEnding ending = RunOnce(run_options, backend, info, body, false, command);
      const std::lock_guard<std::mutex> held(lock);
      waiting.emplace(i, std::move(ending));
      for (auto w = waiting.begin(); w != waiting.end() && w->first == put_out;
           w = waiting.erase(w), ++put_out) {
        const int run_code = PutOut(info, first + put_out, w->second, out);
        if (code == 0) code = run_code;
      }
    }
  };
  std::vector<std::thread> pool;
  try {
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  } catch (const std::system_error& refused) {
    // The system gives no more threads (a limit on processes, or on memory): the ensemble goes
    // on with those it has, or on this one.
    std::fprintf(stderr, "%s: %zu of %zu threads could be started (%s): %zu at once\n",
                 info.name.c_str(), pool.size(), threads, refused.code().message().c_str(),
                 std::max<std::size_t>(pool.size(), 1));
    if (pool.empty()) work();
  }
  for (std::thread& t : pool) t.join();
  // Runs that waited for a lower seed that an interrupt kept from starting.
  for (const auto& [i, ending] : waiting) {
    const int run_code = PutOut(info, first + i, ending, out);
    if (code == 0) code = run_code;
  }
  if (code == 0 && InterruptSignal() != 0) code = InterruptExitCode(InterruptSignal());
  if (notes) {
    // The ensemble's end: every run it started ran to --ticks, or an interrupt cut it short.
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const EndReason reason = ReasonOf(false, 0, InterruptSignal() == 0, InterruptSignal(), false);
    out.Put(CommentLines({{"end", std::string(EndName(reason))},
                          {"runs_ended", std::to_string(put_out + waiting.size())},
                          {"wall_s", Seconds(wall.count())}}));
  }
  return code;
}

}  // namespace run
