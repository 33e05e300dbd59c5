// The cost of the colony's per-tick operations on a grown world: Move of every prey member,
// HasMark and NearestBug from every prey point, PurgeAndCensus of the prey list, and one
// UpdatePanel. Worlds are the standard scenario (the fixed build, seed 1) run until the
// prey list holds the population asked for; 0 stands for the heap's cap (breeding has stopped).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "colony/creature.h"
#include "colony/panel.h"
#include "colony/simulation.h"
#include "colony/spawn.h"
#include "colony/world.h"
#include "colonyfix/rules.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "support/memory_guard.h"

namespace {

struct GrownWorld {
  explicit GrownWorld(long long population)
      : sim({.rules = colonyfix::kRules, .seed = 1}),
        world(sim.world()),
        heap(world.heap),
        screen(world.screen),
        random(world.random) {
    for (int t = 0; t < 20000; ++t) {
      sim.Step();
      const auto size = static_cast<long long>(world.PreyList.Size());
      if (population > 0 ? size >= population : support::LowMemory(heap)) break;
    }
  }
  std::vector<colony::Creature*> Prey() const {
    std::vector<colony::Creature*> out;
    for (auto* n = world.PreyList.Head; n != nullptr; n = n->Next) out.push_back(n->Item);
    return out;
  }

  colony::Simulation sim;
  colony::World& world;
  platform::Heap& heap;
  platform::Screen& screen;
  platform::Random& random;
};

// Every prey member's Move, with its own pixel erased around it and its state put back after,
// so that each iteration steps the same world; breeding is held off while it runs.
void Move(benchmark::State& state) {
  auto g = std::make_unique<GrownWorld>(state.range(0));
  const std::vector<colony::Creature*> prey = g->Prey();
  for (auto _ : state) {
    for (colony::Creature* c : prey) {
      const std::int16_t x = c->X, y = c->Y, tx = c->TargetX, ty = c->TargetY, age = c->Age,
                         count = c->GestationCount, gestation = c->Gestation;
      const bool mated = c->Mated, dead = c->Dead;
      c->Gestation = 32767;
      g->screen.PutPixel(x, y, platform::kBlack);
      c->Move(g->world);
      c->X = x, c->Y = y, c->TargetX = tx, c->TargetY = ty, c->Age = age;
      c->GestationCount = count, c->Gestation = gestation, c->Mated = mated, c->Dead = dead;
      g->screen.PutPixel(x, y, c->Colour);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(prey.size()));
  state.counters["population"] = static_cast<double>(prey.size());
}

// The mark test of every prey member, with a quarter as many marks as prey on prey points.
void HasMark(benchmark::State& state) {
  auto g = std::make_unique<GrownWorld>(state.range(0));
  const std::vector<colony::Creature*> prey = g->Prey();
  std::mt19937 gen(1);
  for (std::size_t i = 0; i < prey.size() / 4; ++i) {
    const colony::Creature* c = prey[gen() % prey.size()];
    colony::SpawnMark(g->world, c->Y, c->X);
  }
  for (auto _ : state) {
    bool caught = false;
    for (const colony::Creature* c : prey) {
      bool flag = false;
      g->world.KillMarks.HasMark(c->X, c->Y, flag);
      caught ^= flag;
    }
    benchmark::DoNotOptimize(caught);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(prey.size()));
  state.counters["marks"] = static_cast<double>(g->world.KillMarks.Size());
}

// The nearest-bug search from every prey point, as hunters standing there would aim; the index,
// built by the first search, serves all the others while the list does not change.
void NearestBug(benchmark::State& state) {
  auto g = std::make_unique<GrownWorld>(state.range(0));
  const std::vector<colony::Creature*> prey = g->Prey();
  for (auto _ : state) {
    for (const colony::Creature* c : prey) {
      std::int16_t x = c->X, y = c->Y;
      g->world.PreyList.NearestBug(g->world, x, y);
      benchmark::DoNotOptimize(x);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(prey.size()));
}

// The same searches by walking the whole list, for scale (a thousandth of them).
void NearestBugWalk(benchmark::State& state) {
  auto g = std::make_unique<GrownWorld>(state.range(0));
  const std::vector<colony::Creature*> prey = g->Prey();
  for (auto _ : state) {
    for (std::size_t i = 0; i < prey.size(); i += 1000) {
      std::int16_t x = prey[i]->X, y = prey[i]->Y;
      g->world.PreyList.NearestBugWalk(g->world, x, y);
      benchmark::DoNotOptimize(x);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>((prey.size() + 999) / 1000));
}

// A purge and census in which nothing has died, outside a pass: the walk over the list, and the
// counts the pool keeps.
void PurgeAndCensus(benchmark::State& state) {
  auto g = std::make_unique<GrownWorld>(state.range(0));
  for (auto _ : state) g->world.PreyList.PurgeAndCensus(g->world);
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(g->world.PreyList.Size()));
}

void UpdatePanel(benchmark::State& state) {
  auto g = std::make_unique<GrownWorld>(state.range(0));
  for (auto _ : state) {
    colony::UpdatePanel(g->world);
    if (g->world.GraphTick > 4000) g->world.GraphTick = 0;
  }
}

BENCHMARK(Move)->Arg(1000)->Arg(10000)->Arg(0);
BENCHMARK(HasMark)->Arg(1000)->Arg(10000)->Arg(0);
BENCHMARK(NearestBug)->Arg(1000)->Arg(10000)->Arg(0);
BENCHMARK(NearestBugWalk)->Arg(1000)->Arg(10000)->Arg(0);
BENCHMARK(PurgeAndCensus)->Arg(1000)->Arg(10000)->Arg(0);
BENCHMARK(UpdatePanel)->Arg(1000)->Arg(10000)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
