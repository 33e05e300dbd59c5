/*
 * Drives a colony's World through its life: StartUp resets the counters and fills the lists, Tick
 * moves everything on by one day, and ShutDown empties the lists. Kill marks link the two sides
 * across ticks: prey test the marks left by the previous tick's hunters, and the marks are purged
 * before the hunters step again.
 */
#include "colony/phases.h"

#include "colony/hunter.h"
#include "colony/panel.h"
#include "colony/prey.h"
#include "colony/spawn.h"
#include "colony/world.h"

namespace colony {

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
  world.start_up_done = true;
}

void Tick(World& world) {
  world.PreyList.StepAll(world);
  world.PreyList.PurgeAndCensus(world);
  world.KillMarks.ShowCount(world.screen);
  world.KillMarks.Purge(world.heap);
  world.true_counts.kill_marks = 0;
  world.HunterList.StepAll(world);
  world.HunterList.PurgeAndCensus(world);
  UpdatePanel(world);
  // Day cycles through 0..364 and the year goes up on reaching 364, so day 363 of year 0 is
  // followed by days 364 and 0 of year 1.
  world.Day = static_cast<std::int16_t>((world.Day + 1) % 365);
  if (world.Day == 364) world.Year = static_cast<std::int16_t>(world.Year + 1);
}

void ShutDown(World& world) {
  world.PreyList.Done(world.heap);
  world.KillMarks.Done(world.heap);
  world.HunterList.Done(world.heap);
}

}  // namespace colony
