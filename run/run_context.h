// One run's surroundings, made once per run by RunProgram (or by a test): its options and back
// end, its seed and random generator, its screen, its step limit, its outputs (statistics file,
// recording, snapshot) and progress line, and what it leaves for the ending (whether the screen
// was opened, the summary line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/stroke_font.h"
#include "run/cli.h"
#include "run/output_file.h"
#include "run/progress.h"
#include "run/recorder.h"
#include "run/step_limit.h"

namespace run {

// Exit code of a run whose snapshot or statistics file could not be written.
constexpr int kCannotWriteExit = 74;

class RunContext {
 public:
  // The context keeps its own copy of `options`; `backend` must outlive it. `step` names
  // what the run loop counts ("tick", "pass"), for the progress line; a run of an ensemble has
  // none (`progress` false), whatever standard error is.
  RunContext(const Options& options, platform::Backend& backend, std::string step = "step",
             bool progress = true);
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  const Options& options() const { return options_; }
  platform::Backend& backend() { return backend_; }
  // --seed, or drawn from the clock once when the context is made.
  std::uint64_t seed() const { return seed_; }
  platform::Random& random() { return random_; }
  platform::Screen& screen() { return *screen_; }
  const StepLimit& step_limit() const { return step_limit_; }
  // The capacity of the program's heap in bytes: --heap-kib, or the program's `default_bytes`.
  std::size_t HeapBytes(std::size_t default_bytes) const;

  // The first thing a run does once it has refused the flags it does not take: creates the
  // temporary files of --stats and --record and starts the recorder. A file that cannot be
  // created or an ffmpeg that cannot be started ends the run (Halt, exit 64) with one line.
  void OpenOutputs();
  // The stream of --stats (nullptr without it) once the run writes its first line there: from
  // then on every ending of the run renames the file into place, as far as it got.
  std::FILE* StartStats();

  // Opens the screen as `opening` says; a failure ends the run (Halt, exit 1). From then on
  // every ending of the run writes the snapshot and ends the recording on the last screen.
  void OpenGraphics(const platform::GraphicsOpening& opening);
  bool graphics_open() const { return graphics_open_; }
  // Loads the stroked faces from `directory` and draws the screen's texts with them; the faces
  // live as long as the context.
  const platform::StrokeFonts& UseStrokeFonts(const std::string& directory);
  // Counts one step of the run; the one that reaches --ticks presses Enter.
  void CountStep(long long& counter) { step_limit_.Count(counter, backend_); }
  // After step `step` of the run loop: the recording's frame and the progress line, when
  // either is on.
  void AfterStep(long long step) {
    if (recorder_) recorder_->Step(step, *screen_);
    if (progress_) progress_->Step(step);
  }
  // What the progress line shows of the run's state (live counts); asked a few times a second.
  void SetProgressCounts(std::function<std::string()> counts);
  // The line a headless run writes on stderr when it ends normally.
  void SetSummary(std::string summary) { summary_ = std::move(summary); }
  const std::string& summary() const { return summary_; }
  // The same as one CSV row under the program's summary columns (ProgramInfo), for --summary
  // and ensembles; set by a run that ends normally.
  void SetSummaryRow(std::string row) { summary_row_ = std::move(row); }
  const std::string& summary_row() const { return summary_row_; }

  struct LostOutput {
    bool changes_exit;   // a lost snapshot or statistics file; a lost recording leaves the code
    std::string report;  // one line
  };
  // However the run ended, after the back end is closed: blanks the progress line, ends the
  // recording (dropped when no screen was ever opened), writes the snapshot and renames the
  // statistics file into place. What could not be written, in that order.
  std::vector<LostOutput> FinishOutputs();

 private:
  const Options options_;
  platform::Backend& backend_;
  std::uint64_t seed_;
  platform::Random random_;
  std::unique_ptr<platform::Screen> screen_;
  StepLimit step_limit_;
  std::optional<platform::StrokeFonts> fonts_;
  bool graphics_open_ = false;
  std::string summary_;
  std::string summary_row_;
  OutputFile stats_;
  bool stats_started_ = false;
  std::unique_ptr<Recorder> recorder_;
  std::optional<ProgressLine> progress_;
};

}  // namespace run
