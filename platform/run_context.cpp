/*
 * Builds one run's parts from its options, then opens the screen or loads fonts when asked.
 */
#include "platform/run_context.h"

namespace platform {

RunContext::RunContext(const Options& options, Backend& backend)
    : options_(options),
      backend_(backend),
      seed_(options.seed ? *options.seed : Random::ClockSeed()),
      random_(seed_),
      screen_(std::make_unique<Screen>()),
      step_limit_(options.ticks) {}

void RunContext::OpenGraphics(const GraphicsOpening& opening) {
  platform::OpenGraphics(backend_, *screen_, opening);
  // Not reached when the opening throws, so the flag then stays false.
  graphics_open_ = true;
}

const StrokeFonts& RunContext::UseStrokeFonts(const std::string& directory) {
  fonts_ = StrokeFonts::Load(directory);
  // The screen keeps a pointer into fonts_, so the faces must be stored first.
  screen_->SetStrokeFonts(&*fonts_);
  return *fonts_;
}

}  // namespace platform
