#include "run/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "run/interrupt.h"

namespace run {

namespace {

// Rows and frames go out in large pieces: one write per this many bytes.
constexpr std::size_t kStreamBuffer = 1 << 16;

}  // namespace

std::string OutputFile::TemporaryName(const std::string& target) {
  const std::filesystem::path path(target);
  std::string name(".");
  name.append(path.filename().string()).append(".tmp-").append(std::to_string(getpid()));
  return (path.parent_path() / name).string();
}

bool OutputFile::Create(const std::string& target, std::string& error) {
  Discard();
  std::error_code ec;
  if (!std::filesystem::path(target).has_filename() || std::filesystem::is_directory(target, ec)) {
    error = target + ": " + std::strerror(EISDIR);
    return false;
  }
  const std::string temporary = TemporaryName(target);
  // A file of this name is left by an earlier process of the same id that did not end well.
  std::remove(temporary.c_str());
  // "x": never write through a link put there meanwhile; "e": not inherited by a recorder.
  std::FILE* stream = std::fopen(temporary.c_str(), "wxe");
  if (stream == nullptr) {
    error = target + ": " + std::strerror(errno);
    return false;
  }
  std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
  held_ = HoldTemporary(temporary);
  target_ = target;
  temporary_ = temporary;
  stream_ = stream;
  write_errno_ = 0;
  return true;
}

void OutputFile::CloseStream() {
  if (stream_ == nullptr) return;
  const bool failed = std::ferror(stream_) != 0;
  errno = 0;
  // The close writes what is still buffered; its errno is the best account of a full disk.
  if (std::fclose(stream_) != 0)
    write_errno_ = errno != 0 ? errno : EIO;
  else if (failed)
    write_errno_ = EIO;
  stream_ = nullptr;
}

bool OutputFile::Commit(std::string& error) {
  if (!created()) return true;
  CloseStream();
  if (write_errno_ == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0)
    write_errno_ = errno;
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
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
  ReleaseTemporary(held_);
  held_ = -1;
}

}  // namespace run
