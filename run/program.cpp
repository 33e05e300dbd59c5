#include "run/program.h"

#include <cstdio>
#include <cstdlib>

#include "platform/headless_backend.h"
#include "run/build_info.h"
#include "run/ensemble.h"
#include "run/interrupt.h"
#include "run/provenance.h"

namespace run {

namespace {

void Report(const ProgramInfo& info, const std::string& report) {
  std::fflush(stdout);
  if (!report.empty()) std::fprintf(stderr, "%s: %s\n", info.name.c_str(), report.c_str());
}

// The summary of a run alone: its notes around the table when it goes to a file.
void PutSummary(const ProgramInfo& info, const RunEnding& ending) {
  const bool notes = WritesToFile(stdout);
  if (notes) std::fputs(CommentLines(ending.provenance).c_str(), stdout);
  std::printf("%s\n", info.SummaryHeader().c_str());
  if (ending.HasRow()) std::printf("%s\n", ending.summary_row.c_str());
  if (notes) std::fputs(CommentLines(ending.end).c_str(), stdout);
}

int RunToExitCode(int argc, char** argv, const ProgramInfo& info,
                  const std::function<int(RunContext&)>& body) {
  const CommandLine line = ParseCommandLine(argc, argv, info.Line());
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", info.name.c_str(), line.error.c_str(),
                 Usage(info.Line()).c_str());
    return kUsageExit;
  }
  if (line.options.help) {
    std::fputs(Usage(info.Line()).c_str(), stdout);
    return 0;
  }
  if (line.options.version) {
    std::fputs(VersionText(info.name).c_str(), stdout);
    return 0;
  }
  CatchInterrupts();
  const std::string command = ShellCommand(argc, argv);
  if (line.options.runs) return RunEnsemble(line.options, info, body, command);
  const std::unique_ptr<platform::Backend> backend =
      line.options.headless ? std::make_unique<platform::HeadlessBackend>()
                            : platform::MakeWindowBackend(info.title);
  const RunEnding ending = RunOnce(line.options, *backend, info, body, true, command);
  if (line.options.summary) PutSummary(info, ending);
  if (ending.halted) {
    // The run's own ending is what the exit code tells; lost outputs are still said.
    for (const auto& l : ending.lost) Report(info, l.report);
    Report(info, ending.halt_report);
    return ending.code;
  }
  if (ending.Written() && line.options.headless && !ending.summary.empty())
    std::fprintf(stderr, "%s\n", ending.summary.c_str());
  for (const auto& l : ending.lost) Report(info, l.report);
  // Stopped by a signal: ended as by a key, told by the conventional code.
  if (ending.ExitCode() == 0 && InterruptSignal() != 0) return InterruptExitCode(InterruptSignal());
  return ending.ExitCode();
}

}  // namespace

std::string VersionText(std::string_view program) {
  const BuildInfo& build = Build();
  return std::string(program) + " " + std::string(build.version) + "\ncommit " +
         std::string(build.commit) + "\nbuild " + std::string(build.build_type) + "\ncompiler " +
         std::string(build.compiler) + "\n";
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

}  // namespace run
