// One run's surroundings, made once per run by RunProgram (or by a test): its options and back
// end, its seed and random generator, its screen, its step limit, and what it leaves for the
// ending (whether the screen was opened, the summary line).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/cli.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/step_limit.h"
#include "platform/stroke_font.h"

namespace platform {

class RunContext {
 public:
  RunContext(const Options& options, Backend& backend);
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  const Options& options() const { return options_; }
  Backend& backend() { return backend_; }
  // --seed, or drawn from the clock once when the context is made.
  std::uint64_t seed() const { return seed_; }
  Random& random() { return random_; }
  Screen& screen() { return *screen_; }
  const StepLimit& step_limit() const { return step_limit_; }

  // Opens the screen as `opening` says; a failure ends the run (Halt, exit 1). From then on
  // every ending of the run writes the snapshot, if one was asked for.
  void OpenGraphics(const GraphicsOpening& opening);
  bool graphics_open() const { return graphics_open_; }
  // Loads the stroked faces from `directory` and draws the screen's texts with them; the faces
  // live as long as the context.
  const StrokeFonts& UseStrokeFonts(const std::string& directory);
  // Counts one step of the run; the one that reaches --ticks presses Enter.
  void CountStep(long long& counter) { step_limit_.Count(counter, backend_); }
  // The line a headless run writes on stderr when it ends normally.
  void SetSummary(std::string summary) { summary_ = std::move(summary); }
  const std::string& summary() const { return summary_; }

 private:
  const Options& options_;
  Backend& backend_;
  std::uint64_t seed_;
  Random random_;
  std::unique_ptr<Screen> screen_;
  StepLimit step_limit_;
  std::optional<StrokeFonts> fonts_;
  bool graphics_open_ = false;
  std::string summary_;
};

}  // namespace platform
