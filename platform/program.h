// What every program's main shares: the command line, the choice of back end, and ending a run
// with a Halt's report and exit code.
#pragma once

#include <functional>
#include <string>

#include "platform/backend.h"
#include "platform/cli.h"

namespace platform {

class Screen;

struct ProgramInfo {
  std::string name;   // as on the command line
  std::string title;  // of the window
  std::string steps;  // what --ticks counts, for the usage text
};

// Parses the command line (bad lines: message and usage on stderr, exit 64; --help, --version
// on stdout, exit 0), makes the window or headless back end, runs `body` and returns its exit
// code; a Halt thrown anywhere inside becomes its report on stderr and its code.
int RunProgram(int argc, char** argv, const ProgramInfo& info,
               const std::function<int(const Options&, Backend&)>& body);

// Writes the final picture when a snapshot was asked for; a failure ends the run (Halt, exit 74).
void SaveSnapshot(const Screen& screen, const Options& options);

}  // namespace platform
