#include "platform/program.h"

#include <cstdio>
#include <memory>

#include "platform/halt.h"
#include "platform/headless_backend.h"
#include "platform/png.h"
#include "platform/sdl_backend.h"

#ifndef COLONY_VERSION
#define COLONY_VERSION "unknown"
#endif

namespace platform {

namespace {
constexpr int kCannotWriteExit = 74;
}

int RunProgram(int argc, char** argv, const ProgramInfo& info,
               const std::function<int(const Options&, Backend&)>& body) {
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
  std::unique_ptr<Backend> backend;
  if (line.options.headless)
    backend = std::make_unique<HeadlessBackend>();
  else
    backend = std::make_unique<SdlBackend>(info.title);
  try {
    const int code = body(line.options, *backend);
    backend->Close();
    return code;
  } catch (const Halt& halt) {
    backend->Close();
    std::fflush(stdout);
    if (!halt.Report().empty())
      std::fprintf(stderr, "%s: %s\n", info.name.c_str(), halt.Report().c_str());
    return halt.Code();
  }
}

void SaveSnapshot(const Screen& screen, const Options& options) {
  if (options.snapshot.empty()) return;
  std::string error;
  if (!WritePng(screen, options.snapshot, error))
    throw Halt(kCannotWriteExit, "cannot write the snapshot " + error);
}

}  // namespace platform
