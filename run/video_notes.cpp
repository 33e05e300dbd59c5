#include "run/video_notes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "run/ffmpeg_process.h"
#include "run/output_file.h"

namespace run {

namespace {

// The descriptor ffmpeg writes the copy to: our own temporary file, reopened through
// /dev/fd, so that a second interrupt that removes it leaves no file behind when ffmpeg
// opens its output after the removal.
constexpr int kCopyFd = 3;

// Runs ffmpeg with `args` (its name first, see SpawnFfmpeg) and waits for it; its exit status, -1
// when it could not be started or was stopped by a signal. Standard input and output are /dev/null,
// standard error `log`'s; `out` becomes its descriptor kCopyFd.
int RunFfmpeg(const std::vector<std::string>& args, int out, int log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, log, 2);
  posix_spawn_file_actions_adddup2(&actions, out, kCopyFd);
  pid_t pid = -1;
  if (SpawnFfmpeg(args, actions, pid) != 0) return -1;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CopyWithTags(const std::string& container, const std::string& path, const Notes& notes,
                  std::string& error) {
  // Beside the video, under a name of its own, and renamed onto it when the copy is whole.
  OutputFile copy;
  if (!copy.Create(path, error)) return false;
  std::FILE* log = FfmpegLog();
  if (log == nullptr) {
    error = "no file for ffmpeg's messages: " + std::string(std::strerror(errno));
    return false;
  }
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel",
                                   "error",  "-i",       "file:" + path, "-map",
                                   "0",      "-c",       "copy"};
  const std::vector<std::string> tags = MetadataArguments(container, notes);
  args.insert(args.end(), tags.begin(), tags.end());
  args.insert(args.end(), {"-f", container, "-y", "file:/dev/fd/" + std::to_string(kCopyFd)});
  const int status = RunFfmpeg(args, copy.descriptor(), fileno(log));
  if (status != 0) {
    const std::string said = LastLine(log);
    error = "ffmpeg could not copy the video with its tags" + (said.empty() ? "" : ": " + said);
    std::fclose(log);
    return false;
  }
  std::fclose(log);
  return copy.Commit(error);
}

// A GIF comment extension of `text` in sub-blocks of at most 255 bytes, before the trailer.
bool AppendGifComment(const std::string& path, const std::string& text, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "r+be");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  int trailer = EOF;
  if (std::fseek(file, -1, SEEK_END) == 0) trailer = std::fgetc(file);
  if (trailer != 0x3B || std::fseek(file, -1, SEEK_END) != 0) {
    std::fclose(file);
    error = path + ": not a whole GIF";
    return false;
  }
  std::string block = "\x21\xFE";
  for (std::size_t at = 0; at < text.size(); at += 255) {
    const std::size_t size = std::min<std::size_t>(255, text.size() - at);
    block += static_cast<char>(size);
    block.append(text, at, size);
  }
  block += '\0';
  block += '\x3B';
  const bool written =
      std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0;
  const int saved = errno;
  if (std::fclose(file) != 0 || !written) {
    error = path + ": " + std::strerror(written ? errno : saved);
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> MetadataArguments(const std::string& container, const Notes& notes) {
  std::vector<std::string> args;
  if (container == "gif") return args;
  for (const Note& n : notes)
    args.insert(args.end(), {"-metadata", n.key + "=" + OneLine(n.value)});
  // MP4 keeps tags of its own names only when asked to.
  if (container == "mp4" && !notes.empty())
    args.insert(args.end(), {"-movflags", "use_metadata_tags"});
  return args;
}

bool AddVideoNotes(const std::string& container, const std::string& path, const Notes& notes,
                   std::string& error) {
  if (notes.empty()) return true;
  if (container != "gif") return CopyWithTags(container, path, notes, error);
  std::string text;
  for (const Note& n : notes) text += n.key + " " + OneLine(n.value) + "\n";
  return AppendGifComment(path, text, error);
}

}  // namespace run
