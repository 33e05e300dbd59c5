#include "colony/run.h"

#include "colony/hunter.h"
#include "colony/prey.h"
#include "colony/spawn.h"
#include "colony/statistics.h"
#include "colony/trace_file.h"
#include "colony/world.h"
#include "platform/heap.h"
#include "platform/program.h"

namespace colony {

Parameters LoadParameters(const Rules& rules, const std::string& drive_c) {
  return rules.fixed_parameters ? *rules.fixed_parameters : ReadParameters(drive_c);
}

void StartUp(World& world) {
  world.CreatedCount = 1;
  world.GraphTick = 0;
  world.Day = 1;
  world.Year = 0;
  DrawPanel(world);
  world.PreyList.Init();
  world.KillMarks.Init();
  world.HunterList.Init();
  for (int i = 0; i < 60; ++i) {
    const auto y = static_cast<std::int16_t>(200 + world.random.Next(50));
    const auto x = static_cast<std::int16_t>(50 + world.random.Next(500));
    Spawn<Slave>(world, world.PreyList, y, x);
  }
  for (int i = 0; i < 60; ++i) {
    const auto y = static_cast<std::int16_t>(200 + world.random.Next(50));
    const auto x = static_cast<std::int16_t>(50 + world.random.Next(500));
    Spawn<Hunter>(world, world.HunterList, y, x);
  }
  world.running = true;
}

void Tick(World& world) {
  world.PreyList.StepAll(world);
  world.PreyList.PurgeAndCensus(world);
  world.KillMarks.ShowCount(world.screen);
  world.KillMarks.Purge(world.heap);
  world.HunterList.StepAll(world);
  world.HunterList.PurgeAndCensus(world);
  UpdateStatistics(world);
  world.Day = static_cast<std::int16_t>((world.Day + 1) % 365);
  if (world.Day == 364) world.Year = static_cast<std::int16_t>(world.Year + 1);
}

void ShutDown(World& world) {
  world.PreyList.Done(world.heap);
  world.KillMarks.Done(world.heap);
  world.HunterList.Done(world.heap);
}

std::string Summary(const World& w, long long ticks) {
  return std::string(w.rules.program_name) + ": " + std::to_string(ticks) + " ticks, year " +
         std::to_string(w.Year) + " day " + std::to_string(w.Day) + ": bugs " +
         std::to_string(w.BugCount) + ", cubs " + std::to_string(w.CubCount) + ", slaves " +
         std::to_string(w.SlaveCount) + ", hunters " + std::to_string(w.HunterCount) +
         ", total since start " + std::to_string(w.CreatedCount) + ", skipped creations " +
         std::to_string(w.skipped_creations);
}

int RunColony(platform::RunContext& context, const Rules& rules, const std::string& drive_c) {
  const Parameters params = LoadParameters(rules, drive_c);
  TraceFile trace(kTraceFileName);
  context.OpenGraphics(rules.graphics);
  platform::Heap heap;
  World world(context.screen(), context.random(), heap, rules);
  world.params = params;
  StartUp(world);

  long long ticks = 0;
  do {
    Tick(world);
    context.CountStep(ticks);
  } while (!context.backend().KeyWaiting());

  ShutDown(world);
  trace.Close();
  context.SetSummary(Summary(world, ticks));
  return 0;
}

}  // namespace colony
