#include "colony/trace_file.h"

#include <cerrno>

#include "platform/halt.h"
#include "platform/io_error.h"

namespace colony {

namespace {
platform::Halt Failure(const std::string& path, int err) {
  return platform::RunTimeError(platform::IoErrorNumber(err), "trace file " + path);
}
}  // namespace

TraceFile::TraceFile(const std::string& path, Opening opening)
    : path_(path), file_(std::fopen(path.c_str(), opening == Opening::kCreate ? "wb" : "ab")) {
  if (file_ == nullptr) throw Failure(path_, errno);
}

TraceFile::~TraceFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void TraceFile::Close() {
  if (file_ == nullptr) return;
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) throw Failure(path_, errno);
}

}  // namespace colony
