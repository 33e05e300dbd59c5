#include "run/run_context.h"

#include <unistd.h>

#include "platform/halt.h"
#include "run/png.h"

namespace run {

RunContext::RunContext(const Options& options, platform::Backend& backend, std::string step,
                       bool progress)
    : options_(options),
      backend_(backend),
      seed_(options.seed ? *options.seed : platform::Random::ClockSeed()),
      random_(seed_),
      screen_(std::make_unique<platform::Screen>()),
      step_limit_(options.ticks) {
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

void RunContext::OpenGraphics(const platform::GraphicsOpening& opening) {
  platform::OpenGraphics(backend_, *screen_, opening);
  graphics_open_ = true;
}

const platform::StrokeFonts& RunContext::UseStrokeFonts(const std::string& directory) {
  fonts_ = platform::StrokeFonts::Load(directory);
  screen_->SetStrokeFonts(&*fonts_);
  return *fonts_;
}

void RunContext::SetProgressCounts(std::function<std::string()> counts) {
  if (progress_) progress_->SetCounts(std::move(counts));
}

std::vector<RunContext::LostOutput> RunContext::FinishOutputs() {
  std::vector<LostOutput> lost;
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
