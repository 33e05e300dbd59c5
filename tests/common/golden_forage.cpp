#include "common/golden_forage.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "forage/run.h"
#include "forage/world.h"
#include "platform/headless_backend.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/stroke_font.h"

namespace golden {

ForageOutcome RunForageScenario(const ForageScenario& s, const std::string& font_dir) {
  platform::Random random(s.seed);
  auto screen = std::make_unique<platform::Screen>();
  const platform::StrokeFonts fonts = platform::StrokeFonts::Load(font_dir);
  screen->SetStrokeFonts(&fonts);
  forage::DrawStartScreen(*screen);
  platform::Heap heap(forage::kHeapBytes);
  forage::World world(*screen, random, heap);
  world.PopulationSize = static_cast<std::int16_t>(s.population);
  // No key ever comes from the keyboard: the run ends on its pass count.
  const int no_keys = open("/dev/null", O_RDONLY);
  platform::HeadlessBackend backend(no_keys);
  const forage::Passes passes = forage::RunPopulation(world, backend, run::StepLimit(s.passes));
  const std::size_t free_bytes = heap.TotalFreeBytes();
  forage::DrawFreeMemory(*screen, free_bytes);
  close(no_keys);
  ForageOutcome o;
  o.screen = PixelDigest(screen->Pixels(), platform::Screen::kWidth * platform::Screen::kHeight);
  o.passes = passes.stepping;
  o.builds = passes.builds;
  o.free_bytes = free_bytes;
  return o;
}

}  // namespace golden
