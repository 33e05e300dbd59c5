// Checkpoint files: the whole state of a run, to go on with later, here or in the other build.
// A file is a magic, the format's version, the program that wrote it and its version, the state
// as one zlib stream with its length before and after compression, and a CRC-32 of every byte
// before it; every field is little-endian, the state itself explicit fields (platform/state.h),
// never an image of memory. Written whole under a temporary name and renamed into place, like
// every other output.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/halt.h"
#include "platform/state.h"
#include "run/cli.h"

namespace run {

// Exit codes of a resume that cannot read its checkpoint: the usual EX_DATAERR for a file that
// is there but is no checkpoint of this program, EX_NOINPUT for one that cannot be read at all.
constexpr int kBadCheckpointExit = 65;
constexpr int kNoCheckpointExit = 66;

// The format this build writes and reads, after the magic every checkpoint file starts with.
constexpr std::uint32_t kCheckpointFormat = 1;
constexpr std::string_view kCheckpointMagic = "COLONYCK";

// The largest state a run can have: that of a run on the largest heap (64 MiB), full of the
// smallest individuals, each with its block, its list node and their places in the heap's
// layout (under 50 bytes per 32 bytes of heap), and the screen. A state or a file claiming more
// is refused by the claim, before anything is read, inflated or allocated for it.
constexpr std::uint64_t kMostStateBytes = std::uint64_t{128} << 20;
// The largest checkpoint file: that state stored without compression (5 bytes per 65,535), and
// the header.
constexpr std::uint64_t kMostFileBytes = kMostStateBytes + kMostStateBytes / 8192 + 4096;

// `text` as it may be shown on a terminal: bytes below 32 and above 126 as \xNN, a backslash
// doubled. For names that come from files.
std::string Escaped(std::string_view text);

// A file that is not a checkpoint this build can read, with the fault in a few words.
class BadCheckpoint : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Checkpoint {
  std::string program;  // as on its command line
  std::string version;  // of the program that wrote it
  std::vector<std::uint8_t> state;
};

// What a long reading of a checkpoint calls now and then; it throws to stop the reading.
using ReadPoll = std::function<void()>;
// The poll of a program's run: a run asked to stop (an interrupt) stops reading its checkpoint
// too, ending (Halt) with the interrupt's code and one line naming `path`.
ReadPoll StopWhenInterrupted(const std::string& path);

// The bytes of the file holding `state` of a run of `program`.
std::vector<std::uint8_t> EncodeCheckpoint(std::string_view program,
                                           std::span<const std::uint8_t> state);
// The checkpoint in `bytes`; BadCheckpoint when they are none (not a checkpoint, an unknown
// format, cut short, damaged). The program is not checked here.
Checkpoint DecodeCheckpoint(std::span<const std::uint8_t> bytes, const ReadPoll& poll = {});

// Writes the file to `path` (renamed into place when complete); false with `error` as
// "<path>: <reason>" when it cannot be written, and then an old file there is left as it was.
bool WriteCheckpoint(const std::string& path, std::string_view program,
                     std::span<const std::uint8_t> state, std::string& error);
// The state of the checkpoint at `path`, which `program` must have written. Anything else ends
// the run (Halt) with one line naming the file and the fault: 66 when it cannot be read, 65
// when it is not a checkpoint of `program` this build can read.
std::vector<std::uint8_t> ReadCheckpoint(const std::string& path, std::string_view program);
// The same for a caller that goes on with the runs of several programs: the state of the
// checkpoint at `path`, which one of `programs` must have written, and in `written_by` which.
// The refusal of another program's checkpoint names them all ("a checkpoint of forage, not of
// colony or colonyfix").
// `poll` is called as the file is read and inflated: by default, StopWhenInterrupted.
std::vector<std::uint8_t> ReadCheckpoint(const std::string& path,
                                         std::span<const std::string_view> programs,
                                         std::string& written_by, ReadPoll poll = {});

// The run `restore` builds from a reader of `state` (what ReadCheckpoint gave for `path`), which
// must read every byte; a state that does not fit a run (platform::BadState) ends the run (Halt,
// 65) with one line naming the file. The reader polls `poll` (by default StopWhenInterrupted) as
// it reads the state's many records.
template <class Restore>
auto RestoreCheckpoint(std::span<const std::uint8_t> state, const std::string& path,
                       const Restore& restore, ReadPoll poll = {}) {
  platform::StateReader in(state);
  in.SetPoll(poll ? std::move(poll) : StopWhenInterrupted(path));
  try {
    auto run = restore(in);
    in.End();
    return run;
  } catch (const platform::BadState& bad) {
    throw platform::Halt(kBadCheckpointExit,
                         "cannot resume from " + path + ": damaged (" + bad.what() + ")");
  }
}

// The run a program goes on with: the checkpoint at `path` (of `program`), its state handed to
// `restore` (a StateReader to build the run from), which must read all of it. A file or state
// that cannot be resumed ends the run (Halt) naming the file, before anything is made; so does
// a step limit `ticks` at or below the step `at(run)` the run stands at (`step` names it).
template <class Restore, class At>
auto Resume(const std::string& path, std::string_view program, Restore&& restore, At&& at,
            std::optional<std::int64_t> ticks, std::string_view step) {
  auto resumed = RestoreCheckpoint(ReadCheckpoint(path, program), path, restore);
  const long long now = at(*resumed);
  if (ticks && *ticks <= now)
    throw platform::Halt(kUsageExit, "--ticks " + std::to_string(*ticks) +
                                         ": the checkpoint is at " + std::string(step) + " " +
                                         std::to_string(now) + " already");
  return resumed;
}

}  // namespace run
