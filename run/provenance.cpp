/*
 * Turns the facts of a run into ordered key and value notes, and values into text that survives a
 * one-line output or a shell. Origin gathers what is known at the start and RunEnd what is known
 * at the end; both give Notes, which CommentLines renders with each value passed through OneLine.
 * ReasonOf picks the reason for the end, and EndName gives it the word the notes carry.
 */
#include "run/provenance.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>

#include "platform/halt.h"
#include "run/build_info.h"

namespace run {

std::string OneLine(std::string_view text) {
  std::string out;
  // Unsigned, so that UTF-8 bytes from 0x80 up pass unchanged; as negative chars they would fall
  // below 32 and be escaped. A newline becomes \x0a.
  for (unsigned char c : text) {
    if (c < 32 || c == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string CommentLines(const Notes& notes) {
  std::string text;
  // Only the value is escaped; a key goes out as it is and must itself be free of spaces and line
  // breaks.
  for (const Note& n : notes) text += "# " + n.key + " " + OneLine(n.value) + "\n";
  return text;
}

namespace {

bool PlainInShell(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_-./=:,+@%").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string ShellWord(std::string_view arg) {
  // An empty argument has to be quoted as '', or the shell would drop it.
  bool plain = !arg.empty();
  for (unsigned char c : arg) plain = plain && PlainInShell(c);
  if (plain) return std::string(arg);
  std::string word = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds \' and opens it
  // again: it's becomes 'it'\''s'.
  for (char c : arg) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace

std::string ShellCommand(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    line += ShellWord(argv[i]);
  }
  return line;
}

std::string UtcTime(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string HostName() {
  char name[256] = {};
  // The last byte is held back from gethostname and stays zero, so a name cut to fit is still
  // terminated.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "unknown";
  return name;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// Reads the host and the clock at the call, so it belongs at the start of the run.
Origin Origin::Now(std::string program, std::string command, std::optional<std::int64_t> ticks) {
  return {std::move(program), std::move(command), HostName(),
          UtcTime(std::chrono::system_clock::now()), ticks};
}

Notes Origin::ToNotes() const {
  const BuildInfo& build = Build();
  return {{"program", program + " " + std::string(build.version)},
          {"commit", std::string(build.commit)},
          {"build", std::string(build.build_type)},
          {"compiler", std::string(build.compiler)},
          {"started", started},
          {"host", host},
          {"command", command},
          {"ticks_requested", ticks ? std::to_string(*ticks) : "none"}};
}

std::string_view EndName(EndReason reason) {
  switch (reason) {
    case EndReason::kTicks:
      return "ticks";
    case EndReason::kKey:
      return "key";
    case EndReason::kWindow:
      return "window";
    case EndReason::kSigint:
      return "sigint";
    case EndReason::kSigterm:
      return "sigterm";
    case EndReason::kHeap:
      return "heap";
    case EndReason::kError:
      return "error";
  }
  // Reached only by a value outside the enumerators.
  return "error";
}

EndReason ReasonOf(bool halted, int code, bool limit_reached, int signal, bool window_closed) {
  // A halt outranks even a reached limit, and its code alone tells the heap report from other
  // errors.
  if (halted) return code == platform::kHeapOverflowExit ? EndReason::kHeap : EndReason::kError;
  // The limit first: a run that got its last step done ran its course, whatever came after.
  if (limit_reached) return EndReason::kTicks;
  if (signal == SIGINT) return EndReason::kSigint;
  // Any signal other than SIGINT is reported as sigterm.
  if (signal != 0) return EndReason::kSigterm;
  return window_closed ? EndReason::kWindow : EndReason::kKey;
}

Notes RunEnd::ToNotes() const {
  Notes notes = {{"end", std::string(EndName(reason))},
                 {"end_tick", std::to_string(step)},
                 {"wall_s", Seconds(wall_s)}};
  if (reason == EndReason::kHeap || reason == EndReason::kError)
    notes.push_back({"exit_code", std::to_string(halt_code)});
  return notes;
}

}  // namespace run
