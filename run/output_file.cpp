// fopencookie.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "run/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "run/interrupt.h"

namespace run {

namespace fs = std::filesystem;

namespace {

// Rows and frames go out in large pieces: one write per this many bytes.
constexpr std::size_t kStreamBuffer = 1 << 16;
// As many links as the system itself follows in one path.
constexpr int kMostLinks = 40;

// Where `target` leads: the file its links name in the end, or the target itself when one of
// them is a name the system keeps for an open file (in a directory under /proc, where
// /dev/stdout and /dev/fd/N lead too), which is only ever opened, never replaced. `error` is
// ELOOP for links that never end.
struct Destination {
  std::string path;
  bool system_name = false;
  int error = 0;
};

// Whether `path` is an entry of a directory under /proc, wherever its own links lead.
bool UnderProc(const std::string& path) {
  std::error_code ec;
  const fs::path dir = fs::absolute(path, ec).parent_path();
  const std::string real = fs::weakly_canonical(dir, ec).string();
  return !ec && (real == "/proc" || real.rfind("/proc/", 0) == 0);
}

Destination Follow(const std::string& target) {
  std::string path = target;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    if (UnderProc(path)) return {target, true};
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {path};
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0) return {path};
    link.resize(static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : (fs::path(path).parent_path() / link).string();
  }
  return {path, false, ELOOP};
}

// A name longer than the directory it goes in takes (255 bytes on most file systems) would only
// fail at the end, when the file is renamed to it.
bool NameTooLong(const std::string& path) {
  const fs::path p(path);
  const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
  const long most = pathconf(dir.c_str(), _PC_NAME_MAX);
  return p.filename().string().size() > static_cast<std::size_t>(most > 0 ? most : NAME_MAX) ||
         path.size() >= PATH_MAX;
}

// How a target is written: straight through, or under a temporary name beside `path`.
struct Plan {
  std::string path;  // what is opened (straight) or renamed onto
  bool straight = false;
  bool append = false;  // a regular file reached through /proc: added to, not overwritten
  int error = 0;        // why it cannot be written at all
};

Plan PlanFor(const std::string& target) {
  if (!fs::path(target).has_filename()) return {target, false, false, EISDIR};
  const Destination d = Follow(target);
  if (d.error != 0) return {target, false, false, d.error};
  struct stat st {};
  const bool exists = stat(d.path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return {target, false, false, EISDIR};
  if (d.system_name) return {target, true, exists && S_ISREG(st.st_mode), 0};
  if (exists && !S_ISREG(st.st_mode)) return {d.path, true, false, 0};
  if (NameTooLong(d.path)) return {target, false, false, ENAMETOOLONG};
  return {d.path, false, false, 0};
}

std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

// Opens a straight-through target for writing. A FIFO without a reader is waited on, as a
// plain open would, but in steps that look at the run's stop request.
int OpenStraight(const Plan& plan) {
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (plan.append ? O_APPEND : 0);
  for (;;) {
    const int fd = open(plan.path.c_str(), flags);
    if (fd >= 0) {
      // Written as any file is; only the open must not wait for a reader unasked.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;
    if (StopRequested() != 0) {
      errno = EINTR;
      return -1;
    }
    const timespec wait{0, 20 * 1000 * 1000};
    nanosleep(&wait, nullptr);
  }
}

}  // namespace

std::string OutputFile::TemporaryName(const std::string& target) {
  const fs::path path(target);
  const std::string name = path.filename().string();
  const std::string suffix = ".tmp-" + std::to_string(getpid());
  std::string temporary = "." + name + suffix;
  // The name must fit a directory entry, and the whole path the system's limit.
  const std::string dir = path.parent_path().string();
  const std::size_t dir_bytes = dir.empty() ? 0 : dir.size() + 1;
  constexpr std::size_t kNameMax = NAME_MAX, kPathMax = PATH_MAX;
  const std::size_t room =
      dir_bytes + kNameMax < kPathMax ? kNameMax : kPathMax - 1 - std::min(dir_bytes, kPathMax - 1);
  if (temporary.size() > room) {
    // Shortened, but never shared with another name cut to the same beginning.
    char tag[18];
    std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(Fnv1a(name)));
    const std::size_t fixed = 1 + std::strlen(tag) + suffix.size();
    temporary = "." + name.substr(0, room > fixed ? room - fixed : 0) + tag + suffix;
  }
  return (path.parent_path() / temporary).string();
}

bool OutputFile::Create(const std::string& target, std::string& error) {
  Discard();
  const Plan plan = PlanFor(target);
  const auto fail = [&](int e) {
    error = target + ": " + std::strerror(e);
    return false;
  };
  if (plan.error != 0) return fail(plan.error);
  int fd = -1;
  std::string temporary;
  if (plan.straight) {
    fd = OpenStraight(plan);
    if (fd < 0) return fail(errno);
  } else {
    temporary = TemporaryName(plan.path);
    if (temporary.size() >= PATH_MAX) return fail(ENAMETOOLONG);
    // A file of this name is left by an earlier process of the same id that did not end well.
    unlink(temporary.c_str());
    // Entered for a second signal to remove before it exists; "excl": never written through a
    // link put there meanwhile; "cloexec": not inherited by a recorder.
    held_ = HoldTemporary(temporary);
    if (held_ < 0) return fail(EINTR);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    const int open_errno = errno;
    TemporaryCreated(held_, fd >= 0);
    if (fd < 0) {
      held_ = -1;
      return fail(open_errno);
    }
  }
  // The stream writes through the class, so that the reason of a write that fails (a full disk)
  // is kept for the report rather than lost to the stream's error flag.
  fd_ = fd;
  write_errno_ = 0;
  std::FILE* stream = fopencookie(this, "w", {nullptr, &OutputFile::WriteOut, nullptr, nullptr});
  if (stream == nullptr) {
    fd_ = -1;
    const int e = errno;
    close(fd);
    if (!temporary.empty()) unlink(temporary.c_str());
    ReleaseTemporary(held_);
    held_ = -1;
    return fail(e);
  }
  std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
  target_ = target;
  final_ = plan.path;
  temporary_ = temporary;
  stream_ = stream;
  straight_ = plan.straight;
  return true;
}

ssize_t OutputFile::WriteOut(void* cookie, const char* data, std::size_t size) {
  auto& file = *static_cast<OutputFile*>(cookie);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(file.fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (file.write_errno_ == 0) file.write_errno_ = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The stream takes what was written; anything less is its error.
  return static_cast<ssize_t>(done);
}

namespace {

// Whether a sync's failure means the data may not be on the disk: a file system that keeps
// nothing to sync (a pipe's, some network and user-space ones) says it cannot.
bool SyncFailed(int result) {
  return result != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP;
}

// The directory entry of a file renamed there, on the disk: without it a lost machine may come
// back with the old file, or none, under the name.
void SyncDirectory(const std::string& file) {
  const fs::path parent = fs::path(file).parent_path();
  const int dir = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // The file is in place by now whatever this says: the rename has been made.
  fsync(dir);
  close(dir);
}

}  // namespace

bool OutputFile::Probe(const std::string& target, std::string& error) {
  const Plan plan = PlanFor(target);
  if (plan.error == 0 && plan.straight) {
    if (access(plan.path.c_str(), W_OK) == 0) return true;
    error = target + ": " + std::strerror(errno);
    return false;
  }
  OutputFile file;
  return file.Create(target, error);  // and removed again by its destructor
}

long long OutputFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

bool OutputFile::Commit(std::string& error) {
  if (!created()) return true;
  // What is still buffered goes out through WriteOut, which keeps the reason of a failure.
  if (std::fflush(stream_) != 0 && write_errno_ == 0) write_errno_ = errno != 0 ? errno : EIO;
  if (std::ferror(stream_) != 0 && write_errno_ == 0) write_errno_ = EIO;
  // On the disk before it takes the name: a machine lost after the rename finds the whole file
  // there, never a name with nothing (or half) behind it.
  if (write_errno_ == 0 && !straight_ && SyncFailed(fsync(fd_))) write_errno_ = errno;
  // A file system may tell of a write it could not make only when the file is closed.
  if (close(fd_) != 0 && errno != EINTR && write_errno_ == 0) write_errno_ = errno;
  fd_ = -1;
  std::fclose(stream_);  // the descriptor is closed already: nothing is left to write
  stream_ = nullptr;
  if (write_errno_ == 0 && !straight_) {
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0)
      write_errno_ = errno;
    else
      SyncDirectory(final_);
  }
  if (write_errno_ != 0) {
    error = target_ + ": " + std::strerror(write_errno_);
    Discard();
    return false;
  }
  temporary_.clear();
  ReleaseTemporary(held_);
  held_ = -1;
  return true;
}

void OutputFile::Discard() {
  if (stream_ != nullptr) {
    // Nothing of a file given up is written: its descriptor goes before the stream's buffer.
    close(fd_);
    fd_ = -1;
    std::fclose(stream_);
  }
  stream_ = nullptr;
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  ReleaseTemporary(held_);
  held_ = -1;
}

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  const Destination d = Follow(path);
  struct stat st {};
  if (stat(d.path.c_str(), &st) == 0)
    return FileIdentity{st.st_dev, st.st_ino, "", S_ISREG(st.st_mode)};
  const fs::path file(d.path);
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (stat(dir.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, file.filename().string(), true};
}

}  // namespace run
