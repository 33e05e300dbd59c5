// The forage program: start screen, the typed population stepped until a key, the closing
// figure and line.
#include <cstdio>
#include <memory>

#include "colony/graphics.h"
#include "forage/run.h"
#include "forage/world.h"
#include "platform/halt.h"
#include "platform/heap.h"
#include "platform/program.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/stroke_font.h"

#ifndef FORAGE_HERSHEY_DIR
#define FORAGE_HERSHEY_DIR "/usr/share/hershey-fonts"
#endif

int main(int argc, char** argv) {
  const platform::ProgramInfo info{std::string(forage::kProgramName),
                                   std::string(forage::kWindowTitle), "pass"};
  return platform::RunProgram(
      argc, argv, info, [](const platform::Options& options, platform::Backend& backend) {
        platform::Random random(options.seed ? *options.seed : platform::Random::ClockSeed());
        auto screen = std::make_unique<platform::Screen>();
        colony::OpenGraphics(backend, *screen);
        const platform::StrokeFonts fonts = platform::StrokeFonts::Load(FORAGE_HERSHEY_DIR);
        screen->SetStrokeFonts(&fonts);
        forage::DrawStartScreen(*screen);

        platform::Heap heap(forage::kHeapBytes);
        forage::World world(*screen, random, heap);
        backend.SetEcho(forage::PopulationEcho(fonts));
        try {
          world.PopulationSize = forage::ReadPopulationSize(backend);
        } catch (const platform::Halt&) {
          // The picture of a run stopped by a bad number is still the one asked for.
          platform::SaveSnapshot(*screen, options);
          throw;
        }

        const forage::Passes passes = forage::RunPopulation(world, backend, options.ticks);

        const std::size_t free_bytes = heap.TotalFreeBytes();
        forage::DrawFreeMemory(*screen, free_bytes);
        backend.SetEcho(forage::kClosingEcho);
        forage::ReadClosingLine(backend);
        platform::SaveSnapshot(*screen, options);
        if (options.headless)
          std::fprintf(stderr, "%s\n", forage::Summary(world, passes, free_bytes).c_str());
        return 0;
      });
}
