// A forage world on the in-memory screen, with every random draw scripted by the test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "common/scripted_random.h"
#include "forage/forager.h"
#include "forage/world.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace testing_support {

class ForageTest : public testing::Test {
 protected:
  explicit ForageTest(std::size_t heap_bytes = 64 * 1024) : heap(heap_bytes) {
    random.UseScript(&script);
  }

  // A forager built and added the way the run builds them.
  forage::Forager* Add(std::int16_t y, std::int16_t x) {
    auto* f = heap.New<forage::Forager>(y, x, world.CreatedCount);
    world.Population.Add(heap, f);
    return f;
  }
  // One attempt by the proportional axis choice: each axis steps or not.
  void Diagonal(bool step_x, bool step_y) {
    script.Reals({step_x ? 0.0 : 0.999, step_y ? 0.0 : 0.999});
  }
  int Count(int colour) const {
    int n = 0;
    for (int i = 0; i < platform::Screen::kWidth * platform::Screen::kHeight; ++i)
      n += screen.Pixels()[i] == colour;
    return n;
  }

  platform::Screen screen;
  ScriptedRandom script;
  platform::Random random{1};
  platform::Heap heap;
  forage::World world{screen, random, heap};
};

}  // namespace testing_support
