#include "run/run_context.h"

#include <unistd.h>

#include "platform/halt.h"
#include "platform/random.h"
#include "run/checkpoint_file.h"
#include "run/png.h"

namespace run {

RunContext::RunContext(const Options& options, platform::Backend& backend, std::string step,
                       bool progress)
    : options_(options),
      backend_(backend),
      seed_(options.seed ? *options.seed : platform::Random::ClockSeed()),
      step_limit_(options.ticks),
      watch_(options, backend, step) {
  // Asked for, the state is written even when this step's is already there: whoever asked
  // waits to be told of it.
  watch_.SetSaveRequest([this](long long at) {
    if (checkpoint_state_) WriteCheckpointAt(at);
  });
  // Only for a person watching a terminal: never in a file or a pipe.
  if (progress && options.headless && options.ticks && isatty(STDERR_FILENO) == 1)
    progress_.emplace(std::move(step), *options.ticks, stderr);
}

std::size_t RunContext::HeapBytes(std::size_t default_bytes) const {
  return options_.heap_kib ? *options_.heap_kib * 1024 : default_bytes;
}

void RunContext::OpenOutputs() {
  std::string error;
  if (!options_.stats.empty() && !stats_.Create(options_.stats, error))
    throw platform::Halt(kUsageExit, "cannot write the statistics file " + error);
  if (!options_.record.empty()) {
    recorder_ = Recorder::Start(options_.record, options_.record_every, error);
    if (!recorder_) throw platform::Halt(kUsageExit, error);
  }
}

std::FILE* RunContext::StartStats() {
  if (!stats_.created()) return nullptr;
  stats_started_ = true;
  return stats_.stream();
}

void RunContext::OpenGraphics(std::shared_ptr<platform::Screen> screen,
                              const platform::GraphicsOpening& opening) {
  screen_ = std::move(screen);
  platform::OpenGraphics(backend_, *screen_, opening);
  graphics_open_ = true;
}

void RunContext::SetCheckpointState(std::string program,
                                    std::function<std::vector<std::uint8_t>()> state) {
  if (options_.checkpoint.empty()) return;
  checkpoint_program_ = std::move(program);
  checkpoint_state_ = std::move(state);
  checkpoint_every_ = options_.checkpoint_every.value_or(0);
}

void RunContext::Checkpoint(long long step) {
  if (!checkpoint_state_ || step == checkpointed_step_) return;
  WriteCheckpointAt(step);
}

void RunContext::WriteCheckpointAt(long long step) {
  checkpointed_step_ = step;
  std::string error;
  if (WriteCheckpoint(options_.checkpoint, checkpoint_program_, checkpoint_state_(), error)) {
    checkpoint_lost_.reset();
    backend_.OutputWritten(options_.checkpoint, step);
  } else {
    checkpoint_lost_ = LostOutput{true, "cannot write the checkpoint " + error};
  }
}

void RunContext::SetProgressCounts(std::function<std::string()> counts) {
  if (progress_) progress_->SetCounts(std::move(counts));
}

std::vector<RunContext::LostOutput> RunContext::FinishOutputs() {
  std::vector<LostOutput> lost;
  // A checkpoint written after one that failed stands: only the last one counts.
  if (checkpoint_lost_) lost.push_back(*checkpoint_lost_);
  checkpoint_state_ = nullptr;
  if (progress_) progress_->End();
  progress_.reset();
  std::string error;
  if (recorder_ && graphics_open_ && !recorder_->Finish(*screen_, error))
    lost.push_back({false, error});
  recorder_.reset();  // a recording with nothing to show is dropped here
  if (!options_.snapshot.empty() && graphics_open_ && !WritePng(*screen_, options_.snapshot, error))
    lost.push_back({true, "cannot write the snapshot " + error});
  if (stats_started_ && !stats_.Commit(error))
    lost.push_back({true, "cannot write the statistics file " + error});
  stats_.Discard();
  return lost;
}

}  // namespace run
