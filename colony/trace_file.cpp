#include "colony/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/halt.h"
#include "platform/io_error.h"

namespace colony {

namespace {
platform::Halt Failure(const std::string& path, int err) {
  return platform::RunTimeError(platform::IoErrorNumber(err), "trace file " + path);
}
}  // namespace

TraceFile::TraceFile(const std::string& path, Opening opening) : path_(path) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  // A link (ELOOP) or a FIFO without a reader (ENXIO) is no file the run may take.
  if (fd < 0) throw Failure(path_, errno == ELOOP || errno == ENXIO ? EACCES : errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw Failure(path_, EACCES);
  }
  // Emptied only once it is known to be a file of its own.
  if (opening == Opening::kCreate && ftruncate(fd, 0) != 0) {
    const int e = errno;
    close(fd);
    throw Failure(path_, e);
  }
  fd_ = fd;
}

TraceFile::~TraceFile() {
  if (fd_ >= 0) close(fd_);
}

void TraceFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw Failure(path_, errno);
}

}  // namespace colony
