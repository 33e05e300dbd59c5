// The command line shared by the three programs.
// Without arguments a program behaves as its own rules say; the flags only add a headless run,
// a fixed seed, a step limit and a final picture. Leaves acting on them to each main.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Exit code of a bad command line (the usual EX_USAGE).
constexpr int kUsageExit = 64;

struct Options {
  bool headless = false;
  std::optional<std::uint64_t> seed;
  std::optional<std::int64_t> ticks;  // end as if Enter were pressed after this many steps
  std::string snapshot;               // PNG of the final screen, when not empty
  bool help = false;
  bool version = false;
};

struct CommandLine {
  Options options;
  std::string error;  // one line naming the flag; empty when the line was good
};

CommandLine ParseCommandLine(int argc, const char* const* argv);
// `steps` names what --ticks counts in this program ("ticks", "passes").
std::string Usage(const std::string& program, const std::string& steps);

}  // namespace platform
