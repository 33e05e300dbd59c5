#include "run/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/headless_backend.h"
#include "run/build_info.h"
#include "run/ensemble.h"
#include "run/interrupt.h"
#include "run/provenance.h"

namespace run {

void StandardOutput::Failed() {
  if (errno_ != 0) return;
  errno_ = errno != 0 ? errno : EIO;
  RequestStop();
}

bool StandardOutput::Put(const std::string& text) {
  if (errno_ != 0) return false;
  errno = 0;
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) Failed();
  return errno_ == 0;
}

int StandardOutput::Finish(std::string& report) {
  errno = 0;
  if (errno_ == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)) Failed();
  // The program's own descriptor stays open for whoever called it; closing a copy is where a
  // file system reports what it could not write.
  if (errno_ == 0) {
    const int copy = dup(STDOUT_FILENO);
    if (copy >= 0 && close(copy) != 0 && errno != EINTR) Failed();
  }
  if (errno_ == 0) return 0;
  std::clearerr(stdout);
  report = std::string("cannot write standard output: ") + std::strerror(errno_);
  return errno_ == EPIPE ? kClosedOutputExit : kCannotWriteExit;
}

namespace {

void Report(const ProgramFacts& info, const std::string& report) {
  std::fflush(stdout);
  if (!report.empty()) std::fprintf(stderr, "%s: %s\n", info.name.c_str(), report.c_str());
}

// The summary of a run alone: its notes around the table when it goes to a file. The header and
// the row in one write: a reader that takes the first line only (`| head -1`) has them both
// before it goes.
void PutSummary(const ProgramFacts& info, const RunResult& result, StandardOutput& out) {
  const bool notes = WritesToFile(stdout);
  out.Put((notes ? CommentLines(result.provenance) : std::string()) + info.SummaryHeader() + "\n" +
          (result.HasRow() ? result.summary_row + "\n" : "") +
          (notes ? CommentLines(result.end) : std::string()));
}

int RunToExitCode(int argc, char** argv, const ProgramFacts& info,
                  const std::function<int(RunContext&)>& body, StandardOutput& out) {
  const CommandLine line = ParseCommandLine(argc, argv, info.Line());
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", info.name.c_str(), line.error.c_str(),
                 Usage(info.Line()).c_str());
    return kUsageExit;
  }
  if (line.options.help) {
    out.Put(Usage(info.Line()));
    return 0;
  }
  if (line.options.version) {
    out.Put(VersionText(info.name));
    return 0;
  }
  const std::string command = ShellCommand(argc, argv);
  if (line.options.runs) return RunEnsemble(line.options, info, body, out, command);
  const std::unique_ptr<platform::Backend> backend =
      line.options.headless ? std::make_unique<platform::HeadlessBackend>()
                            : platform::MakeWindowBackend(info.title);
  const RunResult result = RunOnce(line.options, *backend, info, body, true, command);
  if (line.options.summary) PutSummary(info, result, out);
  if (result.halted) {
    // The run's own ending is what the exit code tells; lost outputs are still said.
    for (const auto& l : result.lost) Report(info, l.report);
    Report(info, result.halt_report);
    return result.code;
  }
  if (result.Written() && line.options.headless && !result.summary.empty())
    std::fprintf(stderr, "%s\n", result.summary.c_str());
  for (const auto& l : result.lost) Report(info, l.report);
  // Stopped by a signal: ended as by a key, told by the conventional code.
  if (result.ExitCode() == 0 && InterruptSignal() != 0) return InterruptExitCode(InterruptSignal());
  return result.ExitCode();
}

}  // namespace

std::string VersionText(std::string_view program) {
  const BuildInfo& build = Build();
  return std::string(program) + " " + std::string(build.version) + "\ncommit " +
         std::string(build.commit) + "\nmodified " + std::string(build.modified) +
         (build.diff_sha256.empty() ? "" : "\ndiff_sha256 " + std::string(build.diff_sha256)) +
         "\nbuild " + std::string(build.build_type) + "\ncompiler " + std::string(build.compiler) +
         "\n";
}

int ProgramMain(int argc, char** argv, const ProgramFacts& info,
                const std::function<int(RunContext&)>& body) {
  // Before anything else, so that a signal that comes as the program starts ends it as one
  // that comes later does.
  CatchInterrupts();
  StandardOutput out;
  int code = RunToExitCode(argc, argv, info, body, out);
  std::string report;
  if (const int out_code = out.Finish(report); out_code != 0) {
    Report(info, report);
    if (code == 0) code = out_code;
  }
#ifdef __EMSCRIPTEN__
  // In the browser a value main returns after the run has handed the page its turn (Asyncify)
  // is lost; exit() brings it to the page.
  std::exit(code);
#endif
  return code;
}

}  // namespace run
