#include "platform/program.h"

#include <cstdio>
#include <cstdlib>

#include "platform/halt.h"
#include "platform/headless_backend.h"
#include "platform/png.h"

#ifndef COLONY_VERSION
#define COLONY_VERSION "unknown"
#endif

namespace platform {

namespace {

constexpr int kCannotWriteExit = 74;

// The final picture, when one was asked for and the screen was ever shown; a failure is a
// Halt with exit 74.
void SaveSnapshot(RunContext& context) {
  const Options& options = context.options();
  if (options.snapshot.empty() || !context.graphics_open()) return;
  std::string error;
  if (!WritePng(context.screen(), options.snapshot, error))
    throw Halt(kCannotWriteExit, "cannot write the snapshot " + error);
}

void Report(const ProgramInfo& info, const Halt& halt) {
  std::fflush(stdout);
  if (!halt.Report().empty())
    std::fprintf(stderr, "%s: %s\n", info.name.c_str(), halt.Report().c_str());
}

}  // namespace

static int RunToExitCode(int argc, char** argv, const ProgramInfo& info,
                         const std::function<int(RunContext&)>& body) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", info.name.c_str(), line.error.c_str(),
                 Usage(info.name, info.steps).c_str());
    return kUsageExit;
  }
  if (line.options.help) {
    std::fputs(Usage(info.name, info.steps).c_str(), stdout);
    return 0;
  }
  if (line.options.version) {
    std::printf("%s %s\n", info.name.c_str(), COLONY_VERSION);
    return 0;
  }
  const std::unique_ptr<Backend> backend =
      line.options.headless ? std::make_unique<HeadlessBackend>() : MakeWindowBackend(info.title);
  RunContext context(line.options, *backend);
  try {
    const int code = body(context);
    backend->Close();
    SaveSnapshot(context);
    if (line.options.headless && !context.summary().empty())
      std::fprintf(stderr, "%s\n", context.summary().c_str());
    return code;
  } catch (const Halt& halt) {
    backend->Close();
    try {
      SaveSnapshot(context);
    } catch (const Halt& failed) {
      // The run's own ending is what the exit code tells; the lost picture is still said.
      Report(info, failed);
    }
    Report(info, halt);
    return halt.Code();
  }
}

int RunProgram(int argc, char** argv, const ProgramInfo& info,
               const std::function<int(RunContext&)>& body) {
  const int code = RunToExitCode(argc, argv, info, body);
#ifdef __EMSCRIPTEN__
  // In the browser a value main returns after the run has handed the page its turn (Asyncify)
  // is lost; exit() brings it to the page.
  std::exit(code);
#endif
  return code;
}

}  // namespace platform
