// A long run: colonyfix headless for a million ticks (or as many as asked), with the resident
// memory at 10 %, 50 % and 100 % (it must stay flat: nothing grows with the run's length) and
// the speed over each tenth.
//   soak_bench [TICKS] [SEED]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "colony/simulation.h"
#include "colony/world.h"
#include "colonyfix/rules.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long long ticks = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  if (ticks < 10) {
    std::fprintf(stderr, "usage: soak_bench [TICKS (at least 10)] [SEED]\n");
    return 64;
  }
  colony::Simulation sim({.rules = colonyfix::kRules,
                          .parameters = *colonyfix::kProgram.fixed_parameters,
                          .seed = seed});
  const colony::World& world = sim.world();

  using Clock = std::chrono::steady_clock;
  std::printf("colonyfix, seed %llu, %lld ticks, default heap\n",
              static_cast<unsigned long long>(seed), ticks);
  std::printf("%8s %12s %10s %10s %10s %10s\n", "tenth", "ticks", "ticks/s", "alive", "rss KiB",
              "peak KiB");
  long long done = 0;
  for (int tenth = 1; tenth <= 10; ++tenth) {
    const long long until = ticks * tenth / 10;
    const Clock::time_point start = Clock::now();
    const long long from = done;
    sim.Step(until - done);
    done = until;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long alive = world.BugCount + world.CubCount + world.SlaveCount + world.HunterCount;
    const bool memory_point = tenth == 1 || tenth == 5 || tenth == 10;
    // Resident before peak, so that the peak read second is never below it.
    const std::string rss = memory_point ? std::to_string(StatusKib("VmRSS")) : "";
    const std::string peak = memory_point ? std::to_string(StatusKib("VmHWM")) : "";
    std::printf("%7d0%% %12lld %10.0f %10ld %10s %10s\n", tenth, done,
                static_cast<double>(done - from) / seconds, alive, rss.c_str(), peak.c_str());
    std::fflush(stdout);
  }
  return 0;
}
