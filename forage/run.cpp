#include "forage/run.h"

#include <cstdio>

#include "forage/world.h"
#include "platform/halt.h"
#include "platform/io_error.h"
#include "platform/screen.h"
#include "platform/stroke_font.h"
#include "platform/tokens.h"
#include "run/program.h"
#include "support/box.h"

namespace forage {

namespace {

constexpr int kPromptX = 20, kPromptY = 20, kStopHintY = 40;
// Echoed characters are the 8 x 8 bitmap font's; this centres them on a size-2 text row.
constexpr int kEchoGap = 8, kEchoDrop = 6;
constexpr int kBitmapCell = 8;
constexpr char kEndOfInput = 26;

}  // namespace

void DrawStartScreen(platform::Screen& screen) {
  screen.SetLineStyle(platform::LineStyle::kSolid, platform::kThickWidth);
  screen.SetColour(platform::kLightRed);
  for (int radius : {50, 48, 46}) screen.Circle(240, 200, radius);

  screen.SetColour(platform::kLightCyan);
  screen.SetTextStyle(platform::kScriptFont, platform::kHorizontal, 1);
  screen.OutTextXY(50, 360, kBanner[0]);
  screen.SetTextStyle(platform::kTriplexFont, platform::kHorizontal, 1);
  screen.OutTextXY(50, 400, kBanner[1]);
  screen.SetTextStyle(platform::kComplexFont, platform::kHorizontal, 2);
  screen.OutTextXY(50, 420, kBanner[2]);
  screen.OutTextXY(kPromptX, kPromptY, kPrompt);
  screen.OutTextXY(kPromptX, kStopHintY, kStopHint);
}

platform::EchoPlace PopulationEcho(const platform::StrokeFonts& fonts) {
  if (fonts.Has(platform::kComplexFont)) {
    const int width = fonts.TextWidth(platform::kComplexFont, 2, kPrompt);
    return {kPromptX + width + kEchoGap, kPromptY + kEchoDrop, platform::kLightCyan};
  }
  const int width = static_cast<int>(kStopHint.size()) * kBitmapCell * 2;
  return {kPromptX + width + kEchoGap, kStopHintY + kEchoDrop, platform::kLightCyan};
}

std::int16_t ReadPopulationSize(platform::Backend& backend) {
  std::string line;
  while (backend.ReadLine(line)) {
    platform::TokenReader reader(line);
    const platform::Token token = reader.Next();
    switch (token.status) {
      case platform::TokenStatus::kNumber:
        return token.value;
      case platform::TokenStatus::kBad:
        throw platform::RunTimeError(platform::kInvalidNumericFormat, "ant population");
      case platform::TokenStatus::kEnd:
        // The end-of-file character typed before any token ends the input, as at the console.
        if (line.find(kEndOfInput) != std::string::npos) return 0;
        break;
    }
  }
  return 0;
}

Passes RunPopulation(World& world, platform::Backend& backend, const run::StepLimit& limit,
                     const PassHook& after_pass) {
  Passes passes;
  do {
    world.CreatedCount = 1;
    world.Population.Init();
    for (int i = 1; i <= world.PopulationSize; ++i) {
      world.Population.Add(world.heap,
                           world.heap.New<Forager>(kStartY, kStartX, world.CreatedCount));
    }
    bool stepped = false;
    while (world.CreatedCount < kSteppingBound) {
      world.Population.StepAll(world);
      stepped = true;
      limit.Count(passes.stepping, backend);
      if (after_pass) after_pass(passes.stepping);
      if (backend.KeyWaiting()) world.CreatedCount = kStoppedCount;
    }
    world.Population.Done(world.heap);
    // A population that is never stepped still has to let a counted run end.
    if (stepped)
      ++passes.builds;
    else
      limit.Count(passes.builds, backend);
  } while (!backend.KeyWaiting());
  return passes;
}

std::string FreeMemoryText(std::size_t free_bytes) {
  char text[24];
  std::snprintf(text, sizeof text, "%6zu", free_bytes);
  return text;
}

void DrawFreeMemory(platform::Screen& screen, std::size_t free_bytes) {
  support::ClearBox(screen, 470, 100, 570, 110);
  screen.OutTextXY(470, 100, FreeMemoryText(free_bytes));
}

void ReadClosingLine(platform::Backend& backend) {
  std::string line;
  backend.ReadLine(line);
}

std::string Summary(const World& world, const Passes& passes, std::size_t free_bytes) {
  return std::string(kProgramName) + ": population " + std::to_string(world.PopulationSize) + ", " +
         std::to_string(passes.stepping) + " passes, " + std::to_string(passes.builds) +
         " builds, free memory " + std::to_string(free_bytes) + " bytes";
}

int RunForage(run::RunContext& context, const std::string& font_dir) {
  const run::Options& options = context.options();
  if (!options.stats.empty())
    throw platform::Halt(run::kUsageExit,
                         "--stats is for the colony programs; forage keeps no per-tick counts");
  if (!options.params.empty())
    throw platform::Halt(run::kUsageExit,
                         "--params is for the colony; forage reads no parameter file");
  context.OpenOutputs();
  platform::Backend& backend = context.backend();
  platform::Screen& screen = context.screen();
  context.OpenGraphics({});
  const platform::StrokeFonts& fonts = context.UseStrokeFonts(font_dir);
  DrawStartScreen(screen);

  platform::Heap heap(context.HeapBytes(kHeapBytes));
  World world(screen, context.random(), heap);
  backend.SetEcho(PopulationEcho(fonts));
  world.PopulationSize = ReadPopulationSize(backend);
  context.SetProgressCounts(
      [&world] { return "population " + std::to_string(world.PopulationSize); });
  const Passes passes = RunPopulation(world, backend, context.step_limit(),
                                      [&context](long long pass) { context.AfterStep(pass); });

  const std::size_t free_bytes = heap.TotalFreeBytes();
  DrawFreeMemory(screen, free_bytes);
  backend.SetEcho(kClosingEcho);
  ReadClosingLine(backend);
  context.SetSummary(Summary(world, passes, free_bytes));
  return 0;
}

}  // namespace forage
