// The cost of one creature's Move, in open ground and in a crowd.
#include <benchmark/benchmark.h>

#include "colony/creature.h"
#include "colony/world.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace {

// Walks between two far corners and never breeds; a plain Creature as the kinds use it.
class Walker : public colony::Creature {
 public:
  Walker(std::int16_t y, std::int16_t x, std::int16_t& counter) : Creature(y, x, counter) {
    LifeSpan = 32767;
    MatureAge = 32767;
    Gestation = 32767;
    TargetX = 600;
    TargetY = 440;
  }
  void ChooseTarget(colony::World&) override {
    TargetX = static_cast<std::int16_t>(TargetX == 600 ? 40 : 600);
    TargetY = static_cast<std::int16_t>(TargetY == 440 ? 40 : 440);
  }
  void LookForMate(colony::World&) override {}
  void Breed(colony::World&) override {}
  void CountSelf(colony::World&) override {}
  void Live(colony::World& world) override { Move(world); }
  void Check(colony::World&) override {}
};

void Run(benchmark::State& state, int crowd_colour) {
  platform::Screen screen;
  platform::Random random(1);
  platform::Heap heap(4096);
  colony::World world(screen, random, heap, colony::kColonyRules, colony::kFixedParameters);
  if (crowd_colour != 0) {
    // Every other pixel taken: most first attempts are blocked.
    for (int y = 0; y < 480; ++y)
      for (int x = (y & 1); x < 640; x += 2) screen.PutPixel(x, y, crowd_colour);
  }
  std::int16_t counter = 1;
  Walker w(40, 40, counter);
  for (auto _ : state) {
    w.Move(world);
    if (w.Age > 30000) w.Age = 0;
    benchmark::DoNotOptimize(w.X);
  }
  state.SetItemsProcessed(state.iterations());
}

void MoveOpenGround(benchmark::State& state) {
  Run(state, 0);
}
void MoveInACrowd(benchmark::State& state) {
  Run(state, 12);
}

BENCHMARK(MoveOpenGround);
BENCHMARK(MoveInACrowd);

}  // namespace

BENCHMARK_MAIN();
