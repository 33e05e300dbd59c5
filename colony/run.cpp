#include "colony/run.h"

#include "colony/hunter.h"
#include "colony/prey.h"
#include "colony/run_summary.h"
#include "colony/spawn.h"
#include "colony/statistics.h"
#include "colony/stats_file.h"
#include "colony/trace_file.h"
#include "colony/world.h"
#include "platform/halt.h"
#include "platform/heap.h"
#include "run/cli.h"
#include "run/run_context.h"

namespace colony {

Parameters LoadParameters(const Rules& rules, const std::string& drive_c, const std::string& file) {
  if (rules.fixed_parameters) return *rules.fixed_parameters;
  return file.empty() ? ReadParameters(drive_c) : ReadParameterFile(file);
}

void StartUp(World& world) {
  world.CreatedCount = 1;
  world.GraphTick = 0;
  world.Day = 1;
  world.Year = 0;
  world.true_counts = {};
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
  world.true_counts.kill_marks = 0;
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

std::string LiveCounts(const World& w) {
  const World::TrueCounts& c = w.true_counts;
  return "bugs " + std::to_string(c.bugs) + ", cubs " + std::to_string(c.cubs) + ", slaves " +
         std::to_string(c.slaves) + ", hunters " + std::to_string(c.hunters);
}

int RunColony(run::RunContext& context, const Rules& rules, const std::string& drive_c) {
  const run::Options& options = context.options();
  if (rules.fixed_parameters && !options.params.empty())
    throw platform::Halt(run::kUsageExit, "its parameters are fixed; --params is not taken");
  context.OpenOutputs();
  const Parameters params = LoadParameters(rules, drive_c, options.params);
  const std::size_t heap_bytes = context.HeapBytes(platform::Heap::kDefaultCapacity);
  std::FILE* const stats = context.StartStats();
  if (stats != nullptr)
    WriteStatsHeader(
        stats, {rules.program_name, run::Version(), context.seed(), params, heap_bytes / 1024});
  TraceFile trace(kTraceFileName);
  context.OpenGraphics(rules.graphics);
  platform::Heap heap(heap_bytes);
  World world(context.screen(), context.random(), heap, rules);
  world.params = params;
  context.SetProgressCounts([&world] { return LiveCounts(world); });
  StartUp(world);

  RunSummary summary;
  long long ticks = 0;
  do {
    // The panel shows the calendar as it was before the tick's own step.
    const std::int16_t year = world.Year, day = world.Day;
    Tick(world);
    context.CountStep(ticks);
    summary.Observe(ticks, world.true_counts);
    if (stats != nullptr) WriteStatsRow(stats, ticks, year, day, world);
    context.AfterStep(ticks);
  } while (!context.backend().KeyWaiting());

  ShutDown(world);
  trace.Close();
  context.SetSummary(Summary(world, ticks));
  context.SetSummaryRow(summary.Row(context.seed(), ticks, world));
  return 0;
}

}  // namespace colony
