// The whole-run benchmark of the colony programs: each scenario runs in a child process of its
// own (so that its peak resident memory is its own) on worlds this program builds, with heaps
// of any size, and is compared with the floor: the least a step of one individual can cost on
// the same screen with the same generator. Prints one table row per scenario.
// The machine may be shared: --repeat N runs each scenario N times and keeps the fastest run
// and the lowest floor.
// --attempts runs each seed a second time, untimed, with its draws counted, and prints the
// step attempts per individual step and the cost per attempt against the floor (whose one
// step is one attempt): rows whose individuals are crowded try more often per step.
//   colony_macro [--quick] [--only NAME] [--repeat N] [--max-seconds S] [--attempts] [--startup]
//                [--window]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colony/program.h"
#include "colony/run.h"
#include "colony/simulation.h"
#include "colony/world.h"
#include "colonyfix/rules.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"

#ifndef BENCH_DRIVE_C
#define BENCH_DRIVE_C "data/drive_c"
#endif
#ifndef BENCH_COLONYFIX_BIN
#define BENCH_COLONYFIX_BIN "colonyfix"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kHunterHeavy = "500 500 1200 2000 75 150 200 100 20 3 40";

struct Scenario {
  std::string name;
  bool fixed;                   // colonyfix's rules, else the colony's
  std::string_view parameters;  // empty: the program's own (fixed or the shipped file)
  std::vector<std::uint64_t> seeds;
  int ticks;
  std::size_t heap_bytes;
};

struct Figures {
  long long ticks = 0;
  long long steps = 0;  // live individuals stepped, summed over ticks
  double seconds = 0;   // in Tick only
  long long peak_population = 0;
  long long peak_marks = 0;
  long long rss_kib = 0;
  double floor_ns = 0;         // the floor at this scenario's mean population
  long long attempts = 0;      // step attempts, when counted (--attempts)
  bool attempts_agree = true;  // the counted runs ended as the timed ones
};

// Forwards every draw to a generator seeded as the run's own, so that the run is the same,
// and counts the draws of the step attempts: two reals for a diagonal attempt, two Random(1000)
// for a StepToward (nothing else in a colony run draws from 1000).
class CountingScript : public platform::RandomScript {
 public:
  // `twin` is the run's generator as it stands when the script takes over.
  explicit CountingScript(const platform::Random& twin) : inner_(twin) {}
  int NextInt(std::uint16_t n) override {
    if (n == 1000) ++draws;
    return inner_.Next(n);
  }
  double NextReal() override {
    ++draws;
    return inner_.NextReal();
  }
  long long draws = 0;

 private:
  platform::Random inner_;
};

// Per individual: erase, one diagonal attempt with its two real draws, read the candidate,
// read the 3 x 3 block around it, redraw. Walkers bounce between random targets inside a
// one-pixel border, so that the diagonal choice always has two distances to work with and the
// block never needs a bounds test. Uses nothing of the simulation but the screen and generator.
double FloorNsPerStep(long long population, std::uint64_t seed) {
  struct Walker {
    std::int16_t x, y, tx, ty;
  };
  platform::Random random(seed);
  auto screen = std::make_unique<platform::Screen>();
  std::vector<Walker> walkers(static_cast<std::size_t>(std::max(1LL, population)));
  for (Walker& w : walkers) {
    w = {static_cast<std::int16_t>(1 + random.Next(638)),
         static_cast<std::int16_t>(1 + random.Next(478)),
         static_cast<std::int16_t>(1 + random.Next(638)),
         static_cast<std::int16_t>(1 + random.Next(478))};
    screen->PutPixel(w.x, w.y, 12);
  }
  long long steps = 0;
  int sink = 0;
  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  while (now - start < std::chrono::milliseconds(300)) {
    for (Walker& w : walkers) {
      screen->PutPixel(w.x, w.y, 0);
      const int dx = w.tx - w.x, dy = w.ty - w.y;
      const double a = std::abs(dx), b = std::abs(dy);
      const int sx = (a + b) * random.NextReal() < a ? (dx > 0 ? 1 : -1) : 0;
      const int sy = (a + b) * random.NextReal() < b ? (dy > 0 ? 1 : -1) : 0;
      const int cx = w.x + sx, cy = w.y + sy;
      if (screen->GetPixel(cx, cy) == 0) {
        w.x = static_cast<std::int16_t>(cx);
        w.y = static_cast<std::int16_t>(cy);
      }
      // The block read straight from the rows: walkers keep a pixel away from the edges.
      const std::uint8_t* block = screen->Pixels() + (w.y - 1) * platform::Screen::kWidth + w.x - 1;
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) sink += block[dy * platform::Screen::kWidth + dx];
      if (w.x == w.tx || w.y == w.ty) {
        w.tx = static_cast<std::int16_t>(1 + random.Next(638));
        w.ty = static_cast<std::int16_t>(1 + random.Next(478));
      }
      screen->PutPixel(w.x, w.y, 12);
    }
    steps += static_cast<long long>(walkers.size());
    now = Clock::now();
  }
  if (sink == 42) std::fputc(' ', stderr);  // keeps the reads
  return std::chrono::duration<double, std::nano>(now - start).count() / static_cast<double>(steps);
}

// The final counts of a run, to tell that a counted run was the timed one.
struct Outcome {
  std::int64_t bugs, cubs, slaves, hunters, created;
  bool operator==(const Outcome&) const = default;
};

// One seed of a scenario, added into `f`. `draws`, when given, counts the step attempts' draws
// of the run (CountingScript).
Outcome RunSeed(const Scenario& s, std::uint64_t seed, double max_seconds, Figures& f,
                long long* draws = nullptr) {
  const colony::Program& program = s.fixed ? colonyfix::kProgram : colony::kColonyProgram;
  colony::Parameters params;
  if (s.parameters.empty()) {
    params = colony::LoadParameters(program, BENCH_DRIVE_C);
  } else {
    int error = 0;
    params = colony::ParseParameters(s.parameters, error);
  }
  colony::Simulation sim(
      {.rules = program.rules, .parameters = params, .seed = seed, .heap_bytes = s.heap_bytes});
  const colony::World& world = sim.world();
  // Only the ticks' draws are counted: the start-up makes no step attempts.
  std::optional<CountingScript> counting;
  if (draws != nullptr) {
    counting.emplace(sim.world().random);
    sim.world().random.UseScript(&*counting);
  }
  const colony::World::TrueCounts& counts = world.true_counts;
  Clock::duration spent{};
  for (int t = 0; t < s.ticks; ++t) {
    // A tick steps every member its lists hold as it begins (prey add no hunters).
    f.steps += static_cast<long long>(world.PreyList.Size() + world.HunterList.Size());
    const Clock::time_point start = Clock::now();
    sim.Step();
    spent += Clock::now() - start;
    f.peak_population = std::max(f.peak_population, static_cast<long long>(counts.Alive()));
    if (counts.hunters != 0)
      f.peak_marks = std::max(f.peak_marks, static_cast<long long>(world.KillMarks.Size()));
    ++f.ticks;
    if (std::chrono::duration<double>(spent).count() > max_seconds) break;
  }
  f.seconds += std::chrono::duration<double>(spent).count();
  if (draws != nullptr) *draws += counting->draws;
  return {counts.bugs, counts.cubs, counts.slaves, counts.hunters, counts.created};
}

Figures RunScenario(const Scenario& s, double max_seconds, bool attempts) {
  Figures f;
  for (std::uint64_t seed : s.seeds) {
    const long long ticks = f.ticks;
    const Outcome timed = RunSeed(s, seed, max_seconds, f);
    if (!attempts) continue;
    // As many ticks as the timed run made, which --max-seconds may have cut short.
    Scenario same = s;
    same.ticks = static_cast<int>(f.ticks - ticks);
    Figures ignored;
    long long draws = 0;
    const Outcome counted = RunSeed(same, seed, 1e9, ignored, &draws);
    f.attempts += draws / 2;
    f.attempts_agree = f.attempts_agree && counted == timed;
  }
  const long long mean = f.ticks > 0 ? f.steps / f.ticks : 0;
  f.floor_ns = std::min(FloorNsPerStep(mean, 1), FloorNsPerStep(mean, 2));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  f.rss_kib = usage.ru_maxrss;
  return f;
}

// Runs `s` in a child process and reads its figures back through a pipe.
bool RunIsolated(const Scenario& s, double max_seconds, bool attempts, Figures& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    const Figures f = RunScenario(s, max_seconds, attempts);
    const bool ok = write(fds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  const bool ok = read(fds[0], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Wall time of one run of the program, in seconds; negative when it failed.
double TimeProgram(const std::string& arguments) {
  const std::string command =
      std::string(BENCH_COLONYFIX_BIN) + " " + arguments + " </dev/null >/dev/null 2>&1";
  const Clock::time_point start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return status == 0 ? seconds : -1;
}

std::vector<Scenario> Scenarios(bool quick) {
  constexpr std::size_t kDefault = platform::Heap::kDefaultCapacity;
  constexpr std::size_t kMiB = 1024 * 1024;
  const int standard = quick ? 5000 : 20000;
  const int heavy = quick ? 3000 : 5000;
  const int big = quick ? 2000 : 4000;
  const std::vector<std::uint64_t> seeds =
      quick ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{1, 2, 3};
  const std::vector<std::uint64_t> heavy_seeds =
      quick ? std::vector<std::uint64_t>{3} : std::vector<std::uint64_t>{3, 5, 26};
  return {
      {"standard", true, "", seeds, standard, kDefault},
      {"colony-file", false, "", seeds, standard, kDefault},
      {"hunter-heavy", false, kHunterHeavy, heavy_seeds, heavy, kDefault},
      {"standard-4MiB", true, "", seeds, big, 4 * kMiB},
      {"standard-16MiB", true, "", seeds, big, 16 * kMiB},
      {"colony-file-16MiB", false, "", seeds, big, 16 * kMiB},
      {"hunter-heavy-4MiB", false, kHunterHeavy, heavy_seeds, big, 4 * kMiB},
      {"hunter-heavy-16MiB", false, kHunterHeavy, heavy_seeds, big, 16 * kMiB},
  };
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, startup = false, window = false, attempts = false;
  int repeat = 1;
  double max_seconds = 1e9;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--quick") {
      quick = true;
    } else if (a == "--startup") {
      startup = true;
    } else if (a == "--attempts") {
      attempts = true;
    } else if (a == "--window") {
      window = true;
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--max-seconds" && i + 1 < argc) {
      max_seconds = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: colony_macro [--quick] [--only NAME] [--repeat N] [--max-seconds S] "
                   "[--attempts] [--startup] [--window]\n");
      return 64;
    }
  }

  std::printf("%-20s %7s %9s %12s %8s %8s %6s %9s %9s %8s", "scenario", "ticks", "ticks/s",
              "steps/s", "ns/step", "floor", "ratio", "peak pop", "peak mark", "RSS MiB");
  if (attempts) std::printf(" %9s %9s", "att/step", "ratio/att");
  std::printf("\n");
  // --only NAME: the scenario of that name, or else every scenario whose name contains it.
  const std::vector<Scenario> scenarios = Scenarios(quick);
  const bool exact = std::any_of(scenarios.begin(), scenarios.end(),
                                 [&](const Scenario& s) { return s.name == only; });
  for (const Scenario& s : scenarios) {
    if (!only.empty() && (exact ? s.name != only : s.name.find(only) == std::string::npos))
      continue;
    Figures f;
    bool ok = true;
    for (int r = 0; r < repeat && ok; ++r) {
      Figures run;
      ok = RunIsolated(s, max_seconds, attempts, run);
      if (r == 0 || run.seconds < f.seconds) {
        const double floor_ns = r == 0 ? run.floor_ns : std::min(f.floor_ns, run.floor_ns);
        f = run;
        f.floor_ns = floor_ns;
      } else {
        f.floor_ns = std::min(f.floor_ns, run.floor_ns);
      }
    }
    if (!ok) {
      std::printf("%-20s failed\n", s.name.c_str());
      continue;
    }
    const double ns = f.seconds * 1e9 / static_cast<double>(std::max(1LL, f.steps));
    std::printf("%-20s %7lld %9.0f %12.0f %8.1f %8.1f %6.2f %9lld %9lld %8.1f", s.name.c_str(),
                f.ticks, static_cast<double>(f.ticks) / f.seconds,
                static_cast<double>(f.steps) / f.seconds, ns, f.floor_ns, ns / f.floor_ns,
                f.peak_population, f.peak_marks, static_cast<double>(f.rss_kib) / 1024.0);
    if (attempts) {
      const double per_step =
          static_cast<double>(f.attempts) / static_cast<double>(std::max(1LL, f.steps));
      std::printf(" %9.2f %9.2f%s", per_step, ns / per_step / f.floor_ns,
                  f.attempts_agree ? "" : "  (counted runs differ!)");
    }
    std::printf("\n");
    std::fflush(stdout);
  }

  if (startup) {
    // A one-tick run is start-up, one tick and shutdown: an upper bound of start-up.
    double best = 1e9;
    for (int i = 0; i < 10; ++i)
      best = std::min(best, TimeProgram("--headless --seed 1 --ticks 1"));
    std::printf("start-up: a whole one-tick headless run of colonyfix takes %.1f ms (best of 10)\n",
                best * 1e3);
  }
  if (window) {
    // Needs DISPLAY (for example a virtual X server); the same run headless, in a window, and
    // in a window with the controls on (no speed cap: flat out). Fastest of --repeat turns; for
    // the controls also the median over the turns of the pair's ratio, as each turn runs the two
    // windows one after the other (taking turns at going first), so that the machine's drifting
    // load touches both alike.
    double headless = 1e9;
    std::vector<double> windowed, controlled, ratios;
    for (int r = 0; r < repeat; ++r) {
      headless = std::min(headless, TimeProgram("--headless --seed 1 --ticks 20000"));
      double plain = -1, watched = -1;
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn + r) % 2 == 0)
          plain = TimeProgram("--seed 1 --ticks 20000");
        else
          watched = TimeProgram("--controls --seed 1 --ticks 20000");
      }
      windowed.push_back(plain);
      controlled.push_back(watched);
      ratios.push_back(plain / watched);
    }
    const double plain = *std::min_element(windowed.begin(), windowed.end());
    const double watched = *std::min_element(controlled.begin(), controlled.end());
    if (headless < 0 || plain < 0 || watched < 0) {
      std::printf("window: a run failed (is DISPLAY set?)\n");
    } else {
      std::sort(ratios.begin(), ratios.end());
      std::printf("window: 20000 ticks headless %.2f s, in a window %.2f s: %.0f %% of headless\n",
                  headless, plain, 100.0 * headless / plain);
      std::printf(
          "window --controls: %.2f s, %.0f ticks/s against %.0f without (%+.1f %%); "
          "turn by turn %+.1f %% (median of %d)\n",
          watched, 20000 / watched, 20000 / plain, 100.0 * (plain / watched - 1),
          100.0 * (ratios[ratios.size() / 2] - 1), repeat);
    }
  }
  return 0;
}
