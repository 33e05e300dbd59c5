// The cost of one pass of the stepping loop: every forager of a population takes one step on
// the start screen, after the population has spread out along its trails.
#include <benchmark/benchmark.h>

#include "forage/forager.h"
#include "forage/simulation.h"
#include "forage/world.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/stroke_font.h"

#ifndef FORAGE_HERSHEY_DIR
#define FORAGE_HERSHEY_DIR "/usr/share/hershey-fonts"
#endif

namespace {

void StepAllPass(benchmark::State& state) {
  const platform::StrokeFonts fonts = platform::StrokeFonts::Load(FORAGE_HERSHEY_DIR);
  platform::Screen screen;
  screen.SetStrokeFonts(&fonts);
  platform::Random random(1);
  platform::Heap heap(forage::kHeapBytes);
  forage::World world(screen, random, heap);
  forage::DrawStartScreen(screen);
  for (int i = 0; i < state.range(0); ++i)
    world.Population.Add(
        heap, heap.New<forage::Forager>(forage::kStartY, forage::kStartX, world.CreatedCount));
  // The first passes are the crowd leaving the start point; the run spends its time later.
  for (int i = 0; i < 2000; ++i) world.Population.StepAll(world);
  for (auto _ : state) world.Population.StepAll(world);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StepAllPass)->Arg(300)->Arg(3000);

}  // namespace

BENCHMARK_MAIN();
