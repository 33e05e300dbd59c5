// The colony program: set-up, ticks until a key is waiting, shut-down.
#include <cstdio>
#include <memory>

#include "colony/rules.h"
#include "colony/run.h"
#include "colony/trace_file.h"
#include "colony/world.h"
#include "platform/program.h"

#ifndef COLONY_DRIVE_C
#define COLONY_DRIVE_C "."
#endif
#ifndef COLONYFIX_DRIVER_DIR
#define COLONYFIX_DRIVER_DIR " "
#endif

int main(int argc, char** argv) {
  const platform::ProgramInfo info{colony::rules::kProgramName, "Ant colony", "tick"};
  return platform::RunProgram(
      argc, argv, info, [](const platform::Options& options, platform::Backend& backend) {
        const colony::Parameters params = colony::LoadParameters(COLONY_DRIVE_C);
        colony::TraceFile trace(colony::kTraceFileName);
        platform::Random random(options.seed ? *options.seed : platform::Random::ClockSeed());
        auto screen = std::make_unique<platform::Screen>();
        colony::OpenScreen(backend, *screen, COLONYFIX_DRIVER_DIR);
        platform::Heap heap;
        colony::World world(*screen, random, heap);
        world.params = params;
        colony::StartUp(world);

        long long ticks = 0;
        do {
          colony::Tick(world);
          if (++ticks == options.ticks) backend.PressKeys("\n");
        } while (!backend.KeyWaiting());

        colony::ShutDown(world);
        trace.Close();
        platform::SaveSnapshot(*screen, options);
        if (options.headless) std::fprintf(stderr, "%s\n", colony::Summary(world, ticks).c_str());
        return 0;
      });
}
