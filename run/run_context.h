// One run's surroundings, made once per run by ProgramMain (or by a test): its options and back
// end, its seed, its step limit, its outputs (statistics file, recording, snapshot, checkpoint)
// and progress line, and what it leaves for the ending (the screen shown, the summary line).
// The simulation that runs in it owns its own screen, generator and heap; the context is shown
// the screen when the graphics open, and keeps it for the ending's pictures. It also keeps
// where the run came from and how it ended (run/provenance.h), which every output says.
#pragma once

#include <chrono>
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
#include "platform/screen.h"
#include "run/cli.h"
#include "run/output_file.h"
#include "run/progress.h"
#include "run/provenance.h"
#include "run/recorder.h"
#include "run/step_limit.h"
#include "run/watch.h"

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
  const StepLimit& step_limit() const { return step_limit_; }
  // What a person watching the run does to it (speed cap, controls, clicks): the run loop asks
  // it after every step whether to go on (Watch::Continue). A request for the run's state from
  // whoever shows it writes the checkpoint of --checkpoint.
  Watch& watch() { return watch_; }
  // The capacity of the program's heap in bytes: --heap-kib, or the program's `default_bytes`.
  std::size_t HeapBytes(std::size_t default_bytes) const;

  // The program and command line the run was started as (the time, host and --ticks are the
  // context's own, from when it was made).
  void SetOrigin(std::string program, std::string command);
  // A note of the program's own for every output (seed, parameters, heap, ...), after those of
  // the origin, in the order given.
  void AddNote(std::string key, std::string value);
  // Where the run came from: the origin's notes, then the program's.
  Notes Provenance() const;
  // How the run ended, told by RunOnce once the run's body is done (`halted` with `code`, or
  // not), before the back end is closed; FinishOutputs writes it into every output.
  void End(bool halted, int code);
  const std::optional<RunEnd>& end() const { return end_; }
  // The end's notes; none before End.
  Notes EndNotes() const;

  // The first thing a run does once it has refused the flags it does not take: refuses two
  // outputs that name one file, or an output that names an input (--params, --resume; but
  // --checkpoint may replace the checkpoint it resumes), by what the names lead to, not how
  // they are spelt; checks that the snapshot and the checkpoint can be made; creates the
  // temporary files of --stats and --record and starts the recorder. Any of that failing ends
  // the run (Halt, exit 64) with one line, and leaves nothing behind.
  void OpenOutputs();
  // A file the program makes whatever the flags (colony's trace file), `what` as a refusal
  // names it: OpenOutputs counts it among the outputs, so that no flag's file may be it.
  struct OwnFile {
    std::string what;
    std::string path;
  };
  void AddOwnFile(std::string what, std::string path);
  // The stream of --stats (nullptr without it) once the run writes its first line there: from
  // then on every ending of the run renames the file into place, as far as it got.
  std::FILE* StartStats();

  // Opens `screen` (the simulation's) as `opening` says; a failure ends the run (Halt, exit 1).
  // From then on every ending of the run writes the snapshot and ends the recording on the
  // last picture of that screen, which the context keeps.
  void OpenGraphics(std::shared_ptr<platform::Screen> screen,
                    const platform::GraphicsOpening& opening);
  bool graphics_open() const { return graphics_open_; }
  // Counts one step of the run; the one that reaches --ticks presses Enter.
  void CountStep(long long& counter) {
    step_limit_.Count(counter, backend_);
    steps_ = counter;
  }
  // After step `step` of the run loop: the recording's frame, the checkpoint of
  // --checkpoint-every and the progress line, when they are on.
  void AfterStep(long long step) {
    if (recorder_) recorder_->Step(step, *screen_);
    if (checkpoint_every_ != 0 && step % checkpoint_every_ == 0) PeriodicCheckpoint(step);
    if (progress_) progress_->Step(step);
    if (between_steps_) start_ += between_steps_(step);
  }
  // What else the run does after each step: a run of an ensemble may wait there for its turn
  // on a core, and the time it waited (returned) is no part of its wall time.
  using BetweenSteps = std::function<std::chrono::steady_clock::duration(long long step)>;
  void SetBetweenSteps(BetweenSteps between) { between_steps_ = std::move(between); }

  // --checkpoint: what the run's whole state is (asked only when a checkpoint is due) and the
  // program whose run it is. Without it no checkpoint is ever written.
  void SetCheckpointState(std::string program, std::function<std::vector<std::uint8_t>()> state);
  // Writes the checkpoint of the run as it ends, after step `step` (unless that step's is
  // written already), to the file of --checkpoint, and tells the back end it is there. A
  // failure is kept for the ending as a lost output that leaves the exit code: the run reached
  // its end, and its rows and summary stand. With --checkpoint-if-stopped a run that reached
  // --ticks writes none, nor a periodic one at that step, and periodic ones it could not write
  // leave its exit code: whoever asked for them (a sweep) needs a checkpoint only to go on with
  // a run cut short, and a disk too full for one fails nothing.
  void Checkpoint(long long step);
  // What the progress line shows of the run's state (live counts); asked a few times a second.
  void SetProgressCounts(std::function<std::string()> counts);
  // The step count the run starts from (0, or the step of the checkpoint it goes on from): the
  // run's end and the progress line count from there.
  void StartFrom(long long done) {
    steps_ = done;
    if (progress_) progress_->StartFrom(done);
  }
  // The line a headless run writes on stderr when it ends normally.
  void SetSummary(std::string summary) { summary_ = std::move(summary); }
  const std::string& summary() const { return summary_; }
  // The same as one CSV row under the program's summary columns (ProgramFacts), for --summary
  // and ensembles; set by a run that ends normally.
  void SetSummaryRow(std::string row) { summary_row_ = std::move(row); }
  const std::string& summary_row() const { return summary_row_; }

  struct LostOutput {
    bool changes_exit;   // a lost snapshot or statistics file; a lost recording leaves the code
    std::string report;  // one line
  };
  // However the run ended, after the back end is closed: blanks the progress line, ends the
  // recording (dropped when no screen was ever opened), writes the snapshot and renames the
  // statistics file into place, each with the run's provenance and end (those of End) in it. What
  // could not be written, in that order, after a checkpoint that could not be written during the
  // run.
  std::vector<LostOutput> FinishOutputs();

 private:
  // Whose checkpoint is written: its failure is said at once (a periodic one, the first time),
  // and is a lost output that changes the exit code, or not (the run's end).
  enum class CheckpointAt { kPeriod, kRequest, kEnd };
  void PeriodicCheckpoint(long long step);
  // Whether the steps counted reached --ticks.
  bool LimitReached() const;
  void WriteCheckpointAt(long long step, CheckpointAt at = CheckpointAt::kRequest);

  const Options options_;
  platform::Backend& backend_;
  std::uint64_t seed_;
  std::chrono::steady_clock::time_point start_;
  Origin origin_;
  Notes notes_;
  long long steps_ = 0;
  std::optional<RunEnd> end_;
  std::shared_ptr<platform::Screen> screen_;
  StepLimit step_limit_;
  Watch watch_;
  bool graphics_open_ = false;
  std::string checkpoint_program_;
  std::function<std::vector<std::uint8_t>()> checkpoint_state_;
  std::int64_t checkpoint_every_ = 0;
  long long checkpointed_step_ = -1;
  std::optional<LostOutput> checkpoint_lost_;
  std::vector<OwnFile> own_files_;
  bool period_failure_said_ = false;
  bool alone_;             // not a run of an ensemble
  std::string step_name_;  // what the run counts
  std::string summary_;
  std::string summary_row_;
  OutputFile stats_;
  bool stats_started_ = false;
  std::unique_ptr<Recorder> recorder_;
  std::optional<ProgressLine> progress_;
  BetweenSteps between_steps_;
};

}  // namespace run
