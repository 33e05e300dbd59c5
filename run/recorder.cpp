#include "run/recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/screen.h"
#include "run/ffmpeg_process.h"
#include "run/interrupt.h"
#include "run/video_notes.h"

namespace run {

namespace {

constexpr std::size_t kPixels =
    static_cast<std::size_t>(platform::Screen::kWidth) * platform::Screen::kHeight;
// A whole frame fits in the pipe, so the run hands one over while ffmpeg encodes the last.
constexpr int kPipeBytes = 1 << 20;
// ffmpeg's standard input, output and error, and the video file as it gets it (/dev/fd/3).
constexpr int kVideoFd = 3;
// A wait for ffmpeg looks this often whether it has ended.
constexpr std::chrono::milliseconds kWaitStep{5};

using Clock = std::chrono::steady_clock;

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
  // The output has no telling extension: the container is named; and the name is a plain
  // file's, whatever a colon in it would tell ffmpeg otherwise.
  args.insert(args.end(), {"-f", container, "-y", "file:" + output});
  return args;
}

Recorder::Recorder(std::int64_t every, std::chrono::milliseconds stall)
    : every_(every), stall_(stall), rgb_(kPixels * 3), last_(kPixels, 0) {}

std::unique_ptr<Recorder> Recorder::Start(const std::string& path, std::int64_t every,
                                          std::string& error, const Notes& notes,
                                          std::chrono::milliseconds stall) {
  std::unique_ptr<Recorder> r(new Recorder(every, stall));
  if (!r->file_.Create(path, error)) {
    error = "cannot write the recording " + error;
    return nullptr;
  }
  const auto fail = [&](int e) {
    error = "cannot start ffmpeg for the recording " + path + ": " + std::strerror(e);
    return nullptr;
  };
  int ends[2];
  r->log_ = FfmpegLog();
  if (r->log_ == nullptr || pipe2(ends, O_CLOEXEC) != 0) return fail(errno);
  fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);  // a smaller pipe only costs speed
  // Frames are handed over without blocking, so that an ffmpeg that stops reading is noticed.
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  r->pipe_ = ends[1];
  // The video file, above the numbers the child's actions below give other meanings.
  const int video = fcntl(r->file_.descriptor(), F_DUPFD_CLOEXEC, kVideoFd + 1);
  if (video < 0) {
    close(ends[0]);
    return fail(errno);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(r->log_), 2);
  posix_spawn_file_actions_adddup2(&actions, video, kVideoFd);
  // ffmpeg opens the file it was handed again (a video is written with seeks), through the
  // descriptor, whatever became of its name.
  pid_t pid = -1;
  r->child_ = HoldChild();
  int spawned = EINTR;  // a second signal came: no ffmpeg is started any more
  if (r->child_ >= 0)
    spawned = SpawnFfmpeg(
        FfmpegArguments(VideoContainer(path), "/dev/fd/" + std::to_string(kVideoFd), notes),
        actions, pid);
  else
    posix_spawn_file_actions_destroy(&actions);
  ChildStarted(r->child_, spawned == 0 ? pid : -1);
  if (spawned != 0) r->child_ = -1;
  close(ends[0]);
  close(video);
  if (spawned != 0) {
    fail(spawned);
    if (spawned == ENOENT) error += " (ffmpeg is not on PATH; tools/setup.sh installs it)";
    return nullptr;
  }
  r->pid_ = pid;
  return r;
}

Recorder::~Recorder() {
  if (pid_ > 0) {
    End();
    Wait();
  }
  if (pipe_ >= 0) close(pipe_);
  if (log_ != nullptr) std::fclose(log_);
}

void Recorder::End() {
  if (pid_ > 0) kill(pid_, SIGKILL);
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
  // Every piece ffmpeg takes gives it `stall_` again for the next.
  auto deadline = Clock::now() + stall_;
  while (sent < rgb_.size()) {
    const ssize_t n = write(pipe_, rgb_.data() + sent, rgb_.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      deadline = Clock::now() + stall_;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    int error = n < 0 ? errno : EIO;
    if (error == EAGAIN) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() > 0) {
        pollfd p{pipe_, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        continue;
      }
      error = ETIMEDOUT;
      End();  // stalled: it will never finish this video
    }
    write_errno_ = error;
    block.Broken(write_errno_);
    close(pipe_);
    pipe_ = -1;
    return;
  }
  std::copy(pixels, pixels + kPixels, last_.begin());
  ++frames_;
}

int Recorder::Wait() {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  if (pid_ <= 0) return -1;
  // Looked at without reaping, so that ffmpeg's number stays its own until it is out of the
  // table a second signal ends processes by.
  bool late = false;
  auto deadline = Clock::now() + stall_;
  for (;;) {
    siginfo_t info{};
    const int got = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (got == 0 && info.si_pid == pid_) break;
    if (got < 0 && errno != EINTR) break;
    if (Clock::now() > deadline) {
      late = true;
      End();
      deadline = Clock::time_point::max();
    }
    std::this_thread::sleep_for(kWaitStep);
  }
  ReleaseChild(child_);
  child_ = -1;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  pid_ = -1;
  if (late) return -2;
  return done >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Recorder::LastLogLine() const {
  return log_ == nullptr ? "" : LastLine(log_);
}

bool Recorder::Finish(const platform::Screen& screen, std::string& error, const Notes& notes) {
  if (frames_ == 0 || !std::equal(last_.begin(), last_.end(), screen.Pixels())) Frame(screen);
  const int write_errno = write_errno_;
  const int status = Wait();
  const std::string seconds = std::to_string((stall_.count() + 999) / 1000) + " s";
  std::string why;
  if (write_errno == ETIMEDOUT)
    why = "ffmpeg took no frame data for " + seconds + " and was ended";
  else if (status == -2)
    why = "ffmpeg did not end within " + seconds + " of the last frame and was ended";
  else if (status == -1)
    why = "ffmpeg was stopped by a signal";
  else if (status != 0)
    why = "ffmpeg ended with status " + std::to_string(status);
  else if (write_errno != 0)
    why = std::string("ffmpeg stopped reading frames: ") + std::strerror(write_errno);
  else if (file_.Size() == 0)
    why = "ffmpeg ended well but wrote nothing";
  if (why.empty()) {
    // A video written straight through (a FIFO, a device) can take nothing more.
    std::string untagged;
    if (!file_.straight() &&
        !AddVideoNotes(VideoContainer(file_.target()), file_.temporary(), notes, untagged))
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
  error =
      "the recording " + file_.target() + " was not kept: " + why + (log.empty() ? "" : ": ") + log;
  return false;
}

}  // namespace run
