#include "run/recorder.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/screen.h"
#include "run/ffmpeg_process.h"
#include "run/video_notes.h"

namespace run {

namespace {

constexpr std::size_t kPixels =
    static_cast<std::size_t>(platform::Screen::kWidth) * platform::Screen::kHeight;
// A whole frame fits in the pipe, so the run hands one over while ffmpeg encodes the last.
constexpr int kPipeBytes = 1 << 20;

// ffmpeg going away must turn into a failed write, not end the run: SIGPIPE is blocked in the
// writing thread for the write, and the one the write raised is taken before it is unblocked.
// The signal's disposition, which is the whole process's, is never changed.
class PipeSignalBlock {
 public:
  PipeSignalBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~PipeSignalBlock() {
    if (broken_ && !was_pending_) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalBlock(const PipeSignalBlock&) = delete;
  PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;
  // The write failed with `error`; EPIPE raised the signal.
  void Broken(int error) { broken_ = error == EPIPE; }

 private:
  sigset_t pipe_;
  sigset_t before_;
  bool was_pending_ = false;
  bool broken_ = false;
};

}  // namespace

std::vector<std::string> FfmpegArguments(const std::string& container, const std::string& output,
                                         const Notes& notes) {
  std::vector<std::string> args = {"ffmpeg",  "-nostdin", "-hide_banner", "-loglevel", "error",
                                   "-f",      "rawvideo", "-pix_fmt",     "rgb24",     "-s",
                                   "640x480", "-r",       "30",           "-i",        "-"};
  if (container == "mp4") {
    args.insert(args.end(),
                {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"});
  } else if (container == "webm") {
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                             "-row-mt", "1", "-b:v", "0", "-crf", "30", "-pix_fmt", "yuv420p"});
  } else {
    // Each frame's own palette: the screen's 16 colours come out exact, without dithering, and
    // no frame has to wait for the whole film as one global palette would.
    args.insert(args.end(), {"-vf",
                             "split[a][b];[b]palettegen=stats_mode=single:reserve_transparent=0[p];"
                             "[a][p]paletteuse=new=1:dither=none"});
  }
  const std::vector<std::string> tags = MetadataArguments(container, notes);
  args.insert(args.end(), tags.begin(), tags.end());
  // The temporary name has no telling extension: the container is named; and the name is a
  // plain file's, whatever a colon in it would tell ffmpeg otherwise.
  args.insert(args.end(), {"-f", container, "-y", "file:" + output});
  return args;
}

Recorder::Recorder(std::int64_t every) : every_(every), rgb_(kPixels * 3), last_(kPixels, 0) {}

std::unique_ptr<Recorder> Recorder::Start(const std::string& path, std::int64_t every,
                                          std::string& error, const Notes& notes) {
  std::unique_ptr<Recorder> r(new Recorder(every));
  if (!r->file_.Create(path, error)) {
    error = "cannot write the recording " + error;
    return nullptr;
  }
  r->file_.CloseStream();  // ffmpeg writes it

  int ends[2];
  r->log_ = FfmpegLog();
  if (r->log_ == nullptr || pipe2(ends, O_CLOEXEC) != 0) {
    error = "cannot start ffmpeg for the recording " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);  // a smaller pipe only costs speed

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(r->log_), 2);
  pid_t pid = -1;
  const int spawned =
      SpawnFfmpeg(FfmpegArguments(VideoContainer(path), r->file_.temporary(), notes), actions, pid);
  close(ends[0]);
  if (spawned != 0) {
    close(ends[1]);
    error = "cannot start ffmpeg for the recording " + path + ": " + std::strerror(spawned) +
            (spawned == ENOENT ? " (ffmpeg is not on PATH; tools/setup.sh installs it)" : "");
    return nullptr;
  }
  r->pid_ = pid;
  r->pipe_ = ends[1];
  return r;
}

Recorder::~Recorder() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (pipe_ >= 0) close(pipe_);
  if (log_ != nullptr) std::fclose(log_);
}

void Recorder::Frame(const platform::Screen& screen) {
  if (pipe_ < 0) return;
  const std::uint8_t* pixels = screen.Pixels();
  std::uint8_t* out = rgb_.data();
  for (std::size_t i = 0; i < kPixels; ++i, out += 3) {
    const std::uint32_t rgb = platform::kPalette[pixels[i] & 15];
    out[0] = static_cast<std::uint8_t>(rgb >> 16);
    out[1] = static_cast<std::uint8_t>(rgb >> 8);
    out[2] = static_cast<std::uint8_t>(rgb);
  }
  PipeSignalBlock block;
  std::size_t sent = 0;
  while (sent < rgb_.size()) {
    const ssize_t n = write(pipe_, rgb_.data() + sent, rgb_.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_errno_ = n < 0 ? errno : EIO;
      block.Broken(write_errno_);
      close(pipe_);
      pipe_ = -1;
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
  std::copy(pixels, pixels + kPixels, last_.begin());
  ++frames_;
}

int Recorder::Wait() {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  pid_ = -1;
  return done >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Recorder::LastLogLine() const {
  return log_ == nullptr ? "" : LastLine(log_);
}

bool Recorder::Finish(const platform::Screen& screen, std::string& error, const Notes& notes) {
  if (frames_ == 0 || !std::equal(last_.begin(), last_.end(), screen.Pixels())) Frame(screen);
  const int write_errno = write_errno_;
  const int status = Wait();
  if (write_errno == 0 && status == 0) {
    std::string untagged;
    if (!AddVideoNotes(VideoContainer(file_.target()), file_.temporary(), notes, untagged))
      untagged = "the recording " + file_.target() +
                 " was kept without all the notes of its run: " + untagged;
    if (file_.Commit(error)) {
      error = untagged;
      return true;
    }
    error = "cannot write the recording " + error;
    return false;
  }
  file_.Discard();
  const std::string log = LastLogLine();
  std::string why;
  if (status == -1)
    why = "ffmpeg was stopped by a signal";
  else if (status != 0)
    why = "ffmpeg ended with status " + std::to_string(status);
  else
    why = std::string("ffmpeg stopped reading frames: ") + std::strerror(write_errno);
  error =
      "the recording " + file_.target() + " was not kept: " + why + (log.empty() ? "" : ": ") + log;
  return false;
}

}  // namespace run
