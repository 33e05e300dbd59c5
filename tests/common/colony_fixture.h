// A small world on the in-memory screen for the colony's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "colony/creature.h"
#include "colony/hunter.h"
#include "colony/phases.h"
#include "colony/prey.h"
#include "colony/spawn.h"
#include "colony/world.h"
#include "common/scripted_random.h"

namespace testing_support {

class ColonyTest : public testing::Test {
 protected:
  explicit ColonyTest(std::size_t heap_bytes = 256 * 1024,
                      const colony::Rules& rules = colony::kColonyRules)
      : heap(heap_bytes), world(screen, random, heap, rules, colony::kFixedParameters) {}
  // Draws go through the script from now on.
  ScriptedRandom& Script() {
    random.UseScript(&script);
    return script;
  }
  template <class Kind>
  Kind* Make(colony::CreatureList& list, std::int16_t y, std::int16_t x) {
    colony::Spawn<Kind>(world, list, y, x);
    return static_cast<Kind*>(list.Head->Item);
  }
  // Members of `list`, head to tail.
  static std::vector<colony::Creature*> Members(const colony::CreatureList& list) {
    std::vector<colony::Creature*> out;
    for (auto* n = list.Head; n != nullptr; n = n->Next) out.push_back(n->Item);
    return out;
  }
  static int MarkCount(const colony::KillMarkList& list) {
    int n = 0;
    for (auto* m = list.Head; m != nullptr; m = m->Next) ++n;
    return n;
  }

  platform::Screen screen;
  platform::Random random{7};
  ScriptedRandom script;
  platform::Heap heap;
  colony::World world;
};

}  // namespace testing_support
