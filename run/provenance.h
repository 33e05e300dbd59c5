// Where every output of a run says it came from, and how the run ended: the build (version,
// commit and the changes beyond it, the binary's hash, build type, compiler), when, where and as
// what command the run was started with its step limit, what the program adds of its own (seed,
// parameters, heap), and at the end why it stopped, after which step and how long it took. Each
// output writes the same notes in its own form: "# key value" lines in the statistics file and the
// summary, text chunks in a PNG, metadata in a video; the names are the same everywhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace run {

struct Note {
  std::string key;  // lower case and underscores: a CSV comment's, a PNG keyword's, a tag's
  std::string value;
  bool operator==(const Note&) const = default;
};
using Notes = std::vector<Note>;

// `text` with its control characters as \xNN, so that it stays one line wherever it is written.
std::string OneLine(std::string_view text);
// The notes as "# key value" lines, each value on its line.
std::string CommentLines(const Notes& notes);
// The command line as a POSIX shell takes it back: an argument with anything but letters,
// digits and _-./=:,+@% is single-quoted.
std::string ShellCommand(int argc, const char* const* argv);
// `time` in UTC, ISO 8601 to the second: "2026-12-25T09:12:06Z".
std::string UtcTime(std::chrono::system_clock::time_point time);
// This machine's name, "unknown" when it has none.
std::string HostName();
// Seconds with three decimals, as the outputs give wall times: "5.932".
std::string Seconds(double seconds);
// The SHA-256 of `bytes`, in 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
// The SHA-256 of the file at `path`, or "unknown" when it cannot be read.
std::string FileSha256(const std::string& path);
// The SHA-256 of this program's own binary (/proc/self/exe), read once; "unknown" where there
// is none to read (the browser).
const std::string& BinarySha256();

// What a run, or an ensemble, was started as.
struct Origin {
  std::string program;  // as on its command line
  std::string command;  // ShellCommand of the whole line
  std::string host;
  std::string started;                // UtcTime
  std::optional<std::int64_t> ticks;  // --ticks; none: until a key
  // Started now, on this machine.
  static Origin Now(std::string program, std::string command, std::optional<std::int64_t> ticks);
  // program (with the version), commit, modified (yes, no or unknown), diff_sha256 (of the
  // changes, "none" without), binary_sha256, build, compiler, started, host, command,
  // ticks_requested ("none" without --ticks).
  Notes ToNotes() const;
};

// Why a run ended: --ticks was reached, a key, the window was closed, SIGINT or SIGTERM, the
// heap report, or another report that halted it (a file, the graphics).
enum class EndReason { kTicks, kKey, kWindow, kSigint, kSigterm, kHeap, kError };
// As the outputs name it: "ticks", "key", "window", "sigint", "sigterm", "heap", "error".
std::string_view EndName(EndReason reason);
// The reason of a run that was `halted` with `code` or else ended with the step limit
// `limit_reached`, the interrupt `signal` (0: none) or the window closed; a key otherwise.
EndReason ReasonOf(bool halted, int code, bool limit_reached, int signal, bool window_closed);

struct RunEnd {
  EndReason reason = EndReason::kKey;
  long long step = 0;  // the last step counted (a resumed run's count goes on from its file)
  double wall_s = 0;   // from the run's start to its end, before its outputs were finished
  int halt_code = 0;   // the exit code of a halted run
  // end, end_tick, wall_s, and exit_code after a halt.
  Notes ToNotes() const;
};

}  // namespace run
