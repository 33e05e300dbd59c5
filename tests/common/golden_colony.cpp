/*
 * Replays a scenario from its seed for a fixed number of steps and condenses it into a
 * ColonyOutcome. Each step's counts are folded into one digest, so a run that strays midway shows
 * even if it ends on the same totals; the screen and final counts are read at the end.
 */
#include "common/golden_colony.h"

#include <memory>

#include "colony/run.h"
#include "colony/simulation.h"
#include "colony/world.h"
#include "colonyfix/rules.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace golden {

namespace {

int MarkCount(const colony::KillMarkList& marks) {
  int n = 0;
  for (auto* node = marks.Head; node != nullptr; node = node->Next) ++n;
  return n;
}

}  // namespace

ColonyOutcome RunColonyScenario(const ColonyScenario& s, const std::string& drive_c) {
  const colony::Program& program =
      s.program == Program::kColony ? colony::kColonyProgram : colonyfix::kProgram;
  colony::Parameters params;
  if (s.parameters.empty()) {
    params = colony::LoadParameters(program, drive_c);
  } else {
    int error = 0;
    params = colony::ParseParameters(s.parameters, error);
  }
  colony::Simulation sim({.rules = program.rules, .parameters = params, .seed = s.seed});
  // These are references into the simulation, so each pass of the loop sees the values the latest
  // step left.
  const colony::World& world = sim.world();
  const platform::Heap& heap = sim.heap();
  Digest ticks;
  for (int t = 0; t < s.ticks; ++t) {
    sim.Step();
    // The digest depends on order, so reordering, adding or dropping a value changes every
    // recorded ticks figure. Negative counts are sign-extended: -1 enters as eight 0xFF bytes.
    for (long long v :
         {static_cast<long long>(world.BugCount), static_cast<long long>(world.CubCount),
          static_cast<long long>(world.SlaveCount), static_cast<long long>(world.HunterCount),
          static_cast<long long>(world.CreatedCount),
          static_cast<long long>(MarkCount(world.KillMarks)),
          static_cast<long long>(heap.FreeUnitsAboveTop()),
          static_cast<long long>(world.skipped_creations)})
      ticks.Add(static_cast<std::uint64_t>(v));
  }
  // The recorded outcomes are taken after the shutdown, so the screen and counts must be read
  // below this call.
  sim.ShutDown();
  ColonyOutcome o;
  o.screen =
      PixelDigest(sim.screen().Pixels(), platform::Screen::kWidth * platform::Screen::kHeight);
  o.ticks = ticks.value;
  o.bugs = world.BugCount;
  o.cubs = world.CubCount;
  o.slaves = world.SlaveCount;
  o.hunters = world.HunterCount;
  o.created = world.CreatedCount;
  o.skipped = world.skipped_creations;
  return o;
}

}  // namespace golden
