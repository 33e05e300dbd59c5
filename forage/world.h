// One forage run's whole state: the population, its size and the creation counter.
// The screen, the random generator and the heap belong to the run and outlive the world;
// tests build as many independent worlds as they like.
#pragma once

#include <cstdint>

#include "forage/forager.h"

namespace platform {
class Heap;
class Random;
class Screen;
}  // namespace platform

namespace forage {

class World {
 public:
  World(platform::Screen& screen, platform::Random& random, platform::Heap& heap)
      : screen(screen), random(random), heap(heap) {}
  // Disposes of a population left behind by a run that ended early.
  ~World() { Population.Done(heap); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  platform::Screen& screen;
  platform::Random& random;
  platform::Heap& heap;

  std::int16_t PopulationSize = 0;  // as typed, no range test
  ForagerList Population;
  // One more than the foragers built since the last build began; also the stepping loop's
  // bound, which is why the loop stops it by setting it high.
  std::int16_t CreatedCount = 1;
};

}  // namespace forage
