// Checkpoint files: the whole state of a run, to go on with later, here or in the other build.
// A file is a magic, the format's version, the program that wrote it and its version, the state
// as one zlib stream with its length before and after compression, and a CRC-32 of every byte
// before it; every field is little-endian, the state itself explicit fields (platform/state.h),
// never an image of memory. Written whole under a temporary name and renamed into place, like
// every other output.
#pragma once

#include <cstdint>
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

// The bytes of the file holding `state` of a run of `program`.
std::vector<std::uint8_t> EncodeCheckpoint(std::string_view program,
                                           std::span<const std::uint8_t> state);
// The checkpoint in `bytes`; BadCheckpoint when they are none (not a checkpoint, an unknown
// format, cut short, damaged). The program is not checked here.
Checkpoint DecodeCheckpoint(std::span<const std::uint8_t> bytes);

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
std::vector<std::uint8_t> ReadCheckpoint(const std::string& path,
                                         std::span<const std::string_view> programs,
                                         std::string& written_by);

// The run `restore` builds from a reader of `state` (what ReadCheckpoint gave for `path`), which
// must read every byte; a state that does not fit a run (platform::BadState) ends the run (Halt,
// 65) with one line naming the file.
template <class Restore>
auto RestoreCheckpoint(std::span<const std::uint8_t> state, const std::string& path,
                       const Restore& restore) {
  platform::StateReader in(state);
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
