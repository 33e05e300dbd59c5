// What a checkpoint costs: a colony grown to the default heap's cap (colonyfix, seed 1, breeding
// held by the low-memory test) is saved and written as a checkpoint file, then read back and
// resumed to its first tick. Prints the file's size and the fastest of several rounds of each.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "colony/simulation.h"
#include "colonyfix/rules.h"
#include "platform/state.h"
#include "run/checkpoint_file.h"
#include "support/memory_guard.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  colony::Simulation sim(
      {.rules = colonyfix::kRules, .parameters = *colonyfix::kProgram.fixed_parameters, .seed = 1});
  while (!support::LowMemory(sim.heap()) && sim.tick() < 20000) sim.Step();
  const std::string path = "/tmp/checkpoint_bench-" + std::to_string(getpid()) + ".ckpt";
  double write_ms = 1e9, state_ms = 1e9, resume_ms = 1e9;
  std::size_t file_bytes = 0, state_bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    Clock::time_point start = Clock::now();
    const std::vector<std::uint8_t> state = sim.Save();
    state_ms = std::min(state_ms, Ms(Clock::now() - start));
    std::string error;
    if (!run::WriteCheckpoint(path, "colonyfix", state, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    write_ms = std::min(write_ms, Ms(Clock::now() - start));
    state_bytes = state.size();

    start = Clock::now();
    const std::vector<std::uint8_t> read = run::ReadCheckpoint(path, "colonyfix");
    platform::StateReader in(read);
    auto resumed = colony::Simulation::Restore(colonyfix::kRules, in);
    resumed->Step();
    resume_ms = std::min(resume_ms, Ms(Clock::now() - start));
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f != nullptr) {
    std::fseek(f, 0, SEEK_END);
    file_bytes = static_cast<std::size_t>(std::ftell(f));
    std::fclose(f);
  }
  std::remove(path.c_str());
  std::printf("colonyfix seed 1 at tick %lld: %lld alive, default heap at its cap\n", sim.tick(),
              static_cast<long long>(sim.counts().Alive()));
  std::printf("state %zu bytes, file %zu bytes\n", state_bytes, file_bytes);
  std::printf(
      "save %.2f ms, save and write the file %.2f ms, read and resume to the first tick "
      "%.2f ms (fastest of %d)\n",
      state_ms, write_ms, resume_ms, rounds);
  return 0;
}
