// The screen as a video: each recorded frame goes as raw RGB down a pipe to ffmpeg, which
// encodes it into the container that the file name asks for. Owns the ffmpeg process, its pipe
// and the temporary file it writes (see OutputFile), which ffmpeg gets as an open file, never by
// name: the video appears under its name only once ffmpeg has finished it well, and a file
// removed by a second interrupt cannot come back. An ffmpeg that takes no frame data, or does
// not end after the last frame, for `stall` is ended and its video dropped, so that it never
// holds the run up. Only reads the screen, so recording never changes a run. Touches nothing
// of the process's: many recorders of an ensemble's threads run side by side.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "run/output_file.h"
#include "run/provenance.h"

namespace platform {
class Screen;
}  // namespace platform

namespace run {

// The container for `path` by its extension, in any case: "mp4", "webm" or "gif"; empty for
// any other name.
std::string VideoContainer(std::string_view path);

// What ffmpeg is run with (the program name first) to read raw 640 x 480 RGB frames at 30 per
// second from its standard input and write `container` to `output`, tagged with `notes`.
std::vector<std::string> FfmpegArguments(const std::string& container, const std::string& output,
                                         const Notes& notes = {});

// How long an ffmpeg may take no frame data, or take to end after the last frame, before it is
// taken for stalled: far beyond what encoding a frame or the end of a video takes.
inline constexpr std::chrono::milliseconds kRecorderStall{10000};

class Recorder {
 public:
  // Creates the temporary file of `path` and starts ffmpeg, found on PATH, writing it tagged
  // with `notes` (the run's provenance as it starts); a frame is recorded every `every` steps.
  // Null, with `error` as one line, when the file cannot be created or ffmpeg cannot be
  // started.
  static std::unique_ptr<Recorder> Start(const std::string& path, std::int64_t every,
                                         std::string& error, const Notes& notes = {},
                                         std::chrono::milliseconds stall = kRecorderStall);
  // Unless finished: stops ffmpeg and removes the unfinished file.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // After step `step` of a run loop (counted from 1): a frame on every every-th step.
  void Step(long long step, const platform::Screen& screen) {
    if (step % every_ == 0) Frame(screen);
  }
  // One frame of the screen as it is now. Once a write has failed (ffmpeg has gone, or took
  // nothing for `stall`, and was then ended), frames are dropped and Finish reports the failure.
  void Frame(const platform::Screen& screen);
  // Ends the video on `screen` (one more frame unless the last frame shows it already), waits
  // for ffmpeg (for `stall` at most), gives the video all of `notes` (the run's provenance and
  // end, see run/video_notes.h) and renames the file into place. False, with `error` as one
  // line, when ffmpeg failed, stalled or wrote nothing; the file is then removed. True with
  // `error` set when the video is kept without `notes`.
  bool Finish(const platform::Screen& screen, std::string& error, const Notes& notes = {});
  long long frames() const { return frames_; }

 private:
  Recorder(std::int64_t every, std::chrono::milliseconds stall);
  // Closes our end of the pipe and waits for ffmpeg, ending it after `stall_`; its exit status
  // (-1: ended by a signal, -2: it did not end in time and was killed).
  int Wait();
  // Kills ffmpeg (it is reaped by Wait).
  void End();
  // The last line ffmpeg wrote on its standard error, for the report.
  std::string LastLogLine() const;

  std::int64_t every_;
  std::chrono::milliseconds stall_;
  OutputFile file_;
  pid_t pid_ = -1;
  int child_ = -1;                  // ffmpeg's place among the processes a second signal ends
  int pipe_ = -1;                   // our end of ffmpeg's standard input; -1 once closed
  std::FILE* log_ = nullptr;        // ffmpeg's standard error (an unnamed temporary file)
  std::vector<std::uint8_t> rgb_;   // one frame as ffmpeg reads it
  std::vector<std::uint8_t> last_;  // the colour indices of the last frame sent
  long long frames_ = 0;
  int write_errno_ = 0;  // why a frame could not be written (ETIMEDOUT: stalled); 0 while all went
};

}  // namespace run
