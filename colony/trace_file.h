// The trace file: created empty at start, closed at the end, never written. A run that goes on
// from a checkpoint keeps the file its first part made. Only a regular file of that name is
// taken: the name is opened without following a link and without waiting (a FIFO of that name
// never holds the run up), and a link, FIFO or device there is refused as access denied.
#pragma once

#include <string>

namespace colony {

inline constexpr const char* kTraceFileName = "trace.dat";

class TraceFile {
 public:
  enum class Opening { kCreate, kKeep };
  // Creates (truncates) `path`, or with kKeep opens it as it is (made empty when missing); a
  // failure ends the run (Halt) with its I/O error number.
  explicit TraceFile(const std::string& path, Opening opening = Opening::kCreate);
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  // A failure ends the run with its I/O error number.
  void Close();

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace colony
