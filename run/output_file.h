// A file that appears under its name only when it is complete.
// Owns a temporary file beside the target (".<name>.tmp-<pid>" in the same directory, so the
// final rename stays on one file system; a name that would pass the system's limits is
// shortened, keeping a hash of the whole): it is written, then renamed onto the target; a file
// that is not completed is removed, and an old file of the target's name is left as it was,
// also when a second interrupt ends the process at once (run/interrupt.h).
// A target that is a symbolic link is followed: the temporary file is made beside the file the
// link names and renamed onto that, so the link stays. A target that is no regular file (a
// device such as /dev/null, a FIFO), or a name the system keeps for open files (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N), is written straight through instead, never replaced: what goes
// there is not atomic, and what was written before a failure stays written.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

namespace run {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~OutputFile() { Discard(); }

  // The temporary name for a file at `target` (links already followed).
  static std::string TemporaryName(const std::string& target);

  // Creates the temporary file for `target` (or opens a straight-through target; a FIFO is
  // waited on until it has a reader or the run is asked to stop) and a buffered stream on it.
  // False, with `error` as "<target>: <reason>", when it cannot be created.
  bool Create(const std::string& target, std::string& error);
  // Whether `target` can be created now, leaving nothing behind (a temporary file is made and
  // removed; a straight-through target is only checked for writing, not opened, so that the
  // reader of a FIFO sees no end). False with `error` as Create gives it.
  static bool Probe(const std::string& target, std::string& error);
  bool created() const { return fd_ >= 0; }
  // Written straight through: no temporary file, nothing to rename.
  bool straight() const { return straight_; }
  // The buffered stream, or nullptr before Create (written through this file: it has no
  // descriptor of its own, fileno gives -1).
  std::FILE* stream() const { return stream_; }
  // The open file, for another process to write (ffmpeg); -1 before Create.
  int descriptor() const { return fd_; }
  const std::string& target() const { return target_; }
  // The temporary file's path; empty when written straight through.
  const std::string& temporary() const { return temporary_; }
  // Bytes in the file so far (through the stream once it is flushed, or by another process);
  // -1 when that cannot be told (not a regular file).
  long long Size() const;

  // Flushes and closes the stream and renames the file onto the target: the file is on the disk
  // (fsync) before the rename, and the directory's entry after it. False, with `error` naming
  // the target and the reason of the first write that failed (a full disk: "No space left on
  // device"), when a write, the sync, the close or the rename failed; the file is then removed.
  bool Commit(std::string& error);
  // Closes the stream and removes the temporary file; nothing happens to the target.
  void Discard();

 private:
  // The stream's writes: each to the descriptor, the reason of the first failure kept.
  static ssize_t WriteOut(void* cookie, const char* data, std::size_t size);

  std::string target_;
  std::string final_;  // the file the target names, links followed
  std::string temporary_;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  bool straight_ = false;
  int write_errno_ = 0;  // why the file could not be completed; 0 while it can
  int held_ = -1;        // its place among the files a second signal removes
};

// What a path names, to tell two names of one file (a link, "./x" and "x") apart from two
// files: the file itself once it exists, else its directory and its name there.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // empty when the file exists
  // A regular file, or one not there yet: two outputs of this identity would overwrite each
  // other (two names of /dev/null would not).
  bool regular = true;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && name == other.name;
  }
};
// Nothing when not even the directory is there.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

}  // namespace run
