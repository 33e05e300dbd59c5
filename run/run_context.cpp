#include "run/run_context.h"

#include <unistd.h>

#include "platform/halt.h"
#include "platform/random.h"
#include "run/checkpoint_file.h"
#include "run/interrupt.h"
#include "run/output_file.h"
#include "run/png.h"

namespace run {

RunContext::RunContext(const Options& options, platform::Backend& backend, std::string step,
                       bool progress)
    : options_(options),
      backend_(backend),
      seed_(options.seed ? *options.seed : platform::Random::ClockSeed()),
      start_(std::chrono::steady_clock::now()),
      origin_(Origin::Now("", "", options.ticks)),
      step_limit_(options.ticks),
      watch_(options, backend, step),
      alone_(progress),
      step_name_(step) {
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

void RunContext::SetOrigin(std::string program, std::string command) {
  origin_.program = std::move(program);
  origin_.command = std::move(command);
}

void RunContext::AddNote(std::string key, std::string value) {
  notes_.push_back({std::move(key), std::move(value)});
}

Notes RunContext::Provenance() const {
  Notes notes = origin_.ToNotes();
  notes.insert(notes.end(), notes_.begin(), notes_.end());
  return notes;
}

bool RunContext::LimitReached() const {
  return options_.ticks && steps_ >= *options_.ticks;
}

void RunContext::End(bool halted, int code) {
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start_;
  end_ = RunEnd{ReasonOf(halted, code, LimitReached(), InterruptSignal(), backend_.WindowClosed()),
                steps_, wall.count(), halted ? code : 0};
}

Notes RunContext::EndNotes() const {
  return end_ ? end_->ToNotes() : Notes{};
}

namespace {

// Two outputs of one file would leave only the last; an output over an input would lose the
// input (or read its own output, when the run is repeated). The program's own files (`own`)
// are outputs the run makes whatever its flags.
void RefuseSharedFiles(const Options& o, const std::vector<RunContext::OwnFile>& own) {
  const auto name = [](Flag f) { return std::string(Flags()[static_cast<std::size_t>(f)].name); };
  struct File {
    std::string label;
    const std::string& path;
    bool output;
    bool checkpoint = false, resume = false;
  };
  const Flag checkpoint = o.checkpoint_if_stopped ? Flag::kCheckpointIfStopped : Flag::kCheckpoint;
  std::vector<File> files = {{name(Flag::kSnapshot), o.snapshot, true},
                             {name(Flag::kStats), o.stats, true},
                             {name(Flag::kRecord), o.record, true},
                             {name(checkpoint), o.checkpoint, true, true},
                             {name(Flag::kParams), o.params, false},
                             {name(Flag::kResume), o.resume, false, false, true}};
  for (const RunContext::OwnFile& f : own) files.push_back({f.what, f.path, true});
  std::vector<std::optional<FileIdentity>> identity(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!files[i].path.empty()) identity[i] = IdentifyFile(files[i].path);
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (!identity[i] || !identity[j] || !(*identity[i] == *identity[j])) continue;
      if (!files[i].output && !files[j].output) continue;  // reading a file twice is harmless
      if (!identity[i]->regular) continue;                 // e.g. /dev/null twice
      // A run that goes on from its checkpoint may put the next one in its place.
      if (files[i].checkpoint && files[j].resume) continue;
      throw platform::Halt(kUsageExit, files[i].label + " and " + files[j].label +
                                           " name the same file: " + files[i].path +
                                           (files[j].output ? "" : " (an input is never written)"));
    }
}

}  // namespace

void RunContext::AddOwnFile(std::string what, std::string path) {
  own_files_.push_back({std::move(what), std::move(path)});
}

void RunContext::OpenOutputs() {
  RefuseSharedFiles(options_, own_files_);
  // What cannot be made ends the run as a bad line does; but a wait (for a FIFO's reader) that
  // an interrupt cut short ends it as the interrupt does.
  const auto refuse = [](const std::string& report) {
    const int signal = InterruptSignal();
    throw platform::Halt(signal != 0 ? InterruptExitCode(signal) : kUsageExit, report);
  };
  std::string error;
  // Made only at the end, but known to be possible from the start.
  if (!options_.snapshot.empty() && !OutputFile::Probe(options_.snapshot, error))
    refuse("cannot write the snapshot " + error);
  if (!options_.checkpoint.empty() && !OutputFile::Probe(options_.checkpoint, error))
    refuse("cannot write the checkpoint " + error);
  if (!options_.stats.empty() && !stats_.Create(options_.stats, error))
    refuse("cannot write the statistics file " + error);
  if (!options_.record.empty()) {
    recorder_ = Recorder::Start(options_.record, options_.record_every, error, origin_.ToNotes());
    if (!recorder_) refuse(error);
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
  if (options_.checkpoint_if_stopped && LimitReached()) return;
  WriteCheckpointAt(step, CheckpointAt::kEnd);
}

void RunContext::PeriodicCheckpoint(long long step) {
  if (!checkpoint_state_ || step == checkpointed_step_) return;
  // The step that reaches --ticks ends the run: its checkpoint would be the end's.
  if (options_.checkpoint_if_stopped && LimitReached()) return;
  WriteCheckpointAt(step, CheckpointAt::kPeriod);
}

void RunContext::WriteCheckpointAt(long long step, CheckpointAt at) {
  checkpointed_step_ = step;
  std::string error;
  if (WriteCheckpoint(options_.checkpoint, checkpoint_program_, checkpoint_state_(), error)) {
    checkpoint_lost_.reset();
    backend_.OutputWritten(options_.checkpoint, step);
    return;
  }
  const std::string report = "cannot write the checkpoint " + error;
  // Only the end's, after every earlier one was written: the run is whole, but for a file to go
  // on from.
  const bool earlier_lost = checkpoint_lost_.has_value();
  checkpoint_lost_ = LostOutput{at != CheckpointAt::kEnd || earlier_lost, report};
  // A run that goes on for long after its checkpoints began to fail (a disk that filled) says
  // so when it happens, once, and again at its end if none was written since.
  if (at == CheckpointAt::kPeriod && !period_failure_said_) {
    period_failure_said_ = true;
    if (progress_) progress_->End();
    std::fprintf(stderr, "%s: %s%s (after %s %lld; the run goes on)\n", origin_.program.c_str(),
                 alone_ ? "" : ("seed " + std::to_string(seed_) + ": ").c_str(), report.c_str(),
                 step_name_.c_str(), step);
  }
}

void RunContext::SetProgressCounts(std::function<std::string()> counts) {
  if (progress_) progress_->SetCounts(std::move(counts));
}

std::vector<RunContext::LostOutput> RunContext::FinishOutputs() {
  std::vector<LostOutput> lost;
  // A checkpoint written after one that failed stands: only the last one counts. One asked for
  // only if the run stopped is not lost by a run that reached --ticks: it is whole, and had
  // nothing to go on from.
  if (checkpoint_lost_) {
    lost.push_back(*checkpoint_lost_);
    if (options_.checkpoint_if_stopped && LimitReached()) lost.back().changes_exit = false;
  }
  checkpoint_state_ = nullptr;
  if (progress_) progress_->End();
  progress_.reset();
  Notes notes = Provenance();
  const Notes end = EndNotes();
  notes.insert(notes.end(), end.begin(), end.end());
  std::string error;
  if (recorder_ && graphics_open_ && (!recorder_->Finish(*screen_, error, notes) || !error.empty()))
    lost.push_back({false, error});
  recorder_.reset();  // a recording with nothing to show is dropped here
  if (!options_.snapshot.empty() && graphics_open_ &&
      !WritePng(*screen_, options_.snapshot, error, notes))
    lost.push_back({true, "cannot write the snapshot " + error});
  // The rows are followed by how the run ended.
  if (stats_started_) std::fputs(CommentLines(end).c_str(), stats_.stream());
  if (stats_started_ && !stats_.Commit(error))
    lost.push_back({true, "cannot write the statistics file " + error});
  stats_.Discard();
  return lost;
}

}  // namespace run
