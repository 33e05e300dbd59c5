// What every ffmpeg the run layer starts shares (the recorder's, and the copy that tags a
// finished video): its standard error in an unnamed file of its own, and how it is spawned.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace run {

// ffmpeg's standard error: an unnamed file that no other run's ffmpeg inherits, even one
// started by another thread at the same moment. Null when it cannot be made.
std::FILE* FfmpegLog();
// The last line ffmpeg wrote to `log`, for a report.
std::string LastLine(std::FILE* log);
// Starts ffmpeg, found on PATH, with `args` (its name first) and the file actions `actions`,
// which it destroys; SIGPIPE at its default, and a process group of its own, so that a
// terminal's Ctrl-C, which goes to the whole foreground group, is the run's alone, and the run
// finishes the video it asks to end. 0 with `pid` set, or the error number (ENOSYS in a page,
// which has no processes to start).
int SpawnFfmpeg(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions,
                pid_t& pid);

}  // namespace run
