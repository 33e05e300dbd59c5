// The simulation alone, without a program around it: colonyfix from its start-up, stepped for
// TICKS ticks, ROUNDS times; prints each round's ticks/s and the last tick's counts. Built
// natively and, in the browser build, for node (build/wasm/node/core_bench.js), so that the
// core's speed in WebAssembly can be set against the native one on the same machine.
//   core_bench [TICKS] [SEED] [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "colony/simulation.h"
#include "colony/world.h"
#include "colonyfix/rules.h"

int main(int argc, char** argv) {
  const long long ticks = argc > 1 ? std::atoll(argv[1]) : 20000;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
  if (ticks < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: core_bench [TICKS] [SEED] [ROUNDS]\n");
    return 64;
  }
  using Clock = std::chrono::steady_clock;
  for (int round = 1; round <= rounds; ++round) {
    colony::Simulation sim({.rules = colonyfix::kRules,
                            .parameters = *colonyfix::kProgram.fixed_parameters,
                            .seed = seed});
    const Clock::time_point start = Clock::now();
    sim.Step(ticks);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const colony::World::TrueCounts& c = sim.counts();
    std::printf(
        "round %d: %lld ticks in %.3f s, %.0f ticks/s; bugs %lld cubs %lld slaves %lld "
        "hunters %lld created %lld\n",
        round, ticks, seconds, static_cast<double>(ticks) / seconds, static_cast<long long>(c.bugs),
        static_cast<long long>(c.cubs), static_cast<long long>(c.slaves),
        static_cast<long long>(c.hunters), static_cast<long long>(c.created));
    std::fflush(stdout);
  }
  return 0;
}
