#include "platform/program.h"

#include <cstdio>
#include <cstdlib>

#include "platform/halt.h"
#include "platform/headless_backend.h"
#include "platform/interrupt.h"

namespace platform {

namespace {

void Report(const ProgramInfo& info, const std::string& report) {
  std::fflush(stdout);
  if (!report.empty()) std::fprintf(stderr, "%s: %s\n", info.name.c_str(), report.c_str());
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
    const std::string version(Version());
    std::printf("%s %s\n", info.name.c_str(), version.c_str());
    return 0;
  }
  CatchInterrupts();
  const std::unique_ptr<Backend> backend =
      line.options.headless ? std::make_unique<HeadlessBackend>() : MakeWindowBackend(info.title);
  RunContext context(line.options, *backend, info.steps);
  int code = 0;
  bool halted = false;
  std::string halt_report;
  try {
    code = body(context);
    // Stopped by a signal: ended as by a key, told by the conventional code.
    if (InterruptSignal() != 0) code = InterruptExitCode(InterruptSignal());
  } catch (const Halt& halt) {
    halted = true;
    code = halt.Code();
    halt_report = halt.Report();
  }
  backend->Close();
  const std::vector<RunContext::LostOutput> lost = context.FinishOutputs();
  if (halted) {
    // The run's own ending is what the exit code tells; lost outputs are still said.
    for (const auto& l : lost) Report(info, l.report);
    Report(info, halt_report);
    return code;
  }
  bool written = true;
  for (const auto& l : lost) written = written && !l.changes_exit;
  if (written && line.options.headless && !context.summary().empty())
    std::fprintf(stderr, "%s\n", context.summary().c_str());
  for (const auto& l : lost) Report(info, l.report);
  return written ? code : kCannotWriteExit;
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
