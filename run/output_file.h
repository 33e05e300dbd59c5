// A file that appears under its name only when it is complete.
// Owns a temporary file beside the target (".<name>.tmp-<pid>" in the same directory, so the
// final rename stays on one file system): it is written, then renamed onto the target; a file
// that is not completed is removed, and an old file of the target's name is left as it was,
// also when a second interrupt ends the process at once (run/interrupt.h).
#pragma once

#include <cstdio>
#include <string>

namespace run {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~OutputFile() { Discard(); }

  // The temporary name for `target`.
  static std::string TemporaryName(const std::string& target);

  // Creates the temporary file for `target` and opens it for writing (buffered). False, with
  // `error` as "<target>: <reason>", when it cannot be created.
  bool Create(const std::string& target, std::string& error);
  bool created() const { return !temporary_.empty(); }
  // The open stream, or nullptr after CloseStream (when another process writes the file).
  std::FILE* stream() const { return stream_; }
  void CloseStream();
  const std::string& target() const { return target_; }
  const std::string& temporary() const { return temporary_; }

  // Flushes and closes the stream and renames the file onto the target. False, with `error`
  // naming the target, when a write, the close or the rename failed; the file is then removed.
  bool Commit(std::string& error);
  // Closes the stream and removes the temporary file; nothing happens to the target.
  void Discard();

 private:
  std::string target_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  int write_errno_ = 0;  // why the file could not be completed; 0 while it can
  int held_ = -1;        // its place among the files a second signal removes
};

}  // namespace run
