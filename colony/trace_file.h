// The trace file: created empty at start, closed at the end, never written.
#pragma once

#include <cstdio>
#include <string>

namespace colony {

inline constexpr const char* kTraceFileName = "trace.dat";

class TraceFile {
 public:
  // Creates (truncates) `path`; a failure ends the run (Halt) with its I/O error number.
  explicit TraceFile(const std::string& path);
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  // A failure ends the run with its I/O error number.
  void Close();

 private:
  std::string path_;
  std::FILE* file_;
};

}  // namespace colony
