// What every program's main shares: the command line, the choice of back end (the headless
// one, or the window back end that is linked), and the endings of a run (the snapshot, the
// summary, a Halt's report and exit code). Each program's own run gets a RunContext; an
// ensemble (--runs) gets one per run (run/ensemble.h).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/fields.h"
#include "run/cli.h"
#include "run/memory_plan.h"
#include "run/run_context.h"

namespace run {

// The columns the run layer adds at the end of every summary row: how the run ended (an
// EndName: "ticks" for a run that ran its course, "sigint", "sigterm", "key") and its wall time
// in seconds.
inline constexpr platform::Field<RunEnd> kRunFields[] = {
    {"end", platform::FieldType::kText,
     [](const RunEnd& e) { return platform::Text(EndName(e.reason)); }},
    {"wall_s", platform::FieldType::kReal,
     [](const RunEnd& e) { return platform::Real(e.wall_s); }},
};

// What the run layer is told of a program: its description, apart from the program's own data
// (colony::Program), its session (colony::Session, forage::Session) and the entry point
// (ProgramMain).
struct ProgramFacts {
  std::string name;   // as on the command line
  std::string title;  // of the window
  std::string steps;  // what --ticks counts, for the usage text
  // The header of the summary rows the program's run sets (RunContext::SetSummaryRow); empty
  // for a program that sets none, and so takes neither --summary nor --runs and --jobs.
  std::string summary_columns = "";
  // The header of the rows as they are put out: the program's columns, then kRunFields.
  std::string SummaryHeader() const {
    return summary_columns + "," + platform::CsvHeader<RunEnd>(kRunFields);
  }
  // The flags it takes, and why it refuses those it does not (a few words each).
  FlagSet flags = FlagSet::All();
  std::span<const std::pair<Flag, std::string_view>> refusals = {};
  // What a run of the options takes, for an ensemble to choose how many it holds at once;
  // none: as many as it has threads.
  std::function<RunMemory(const Options&)> memory_per_run = nullptr;

  CommandLineRules Line() const {
    const FlagSet taken =
        summary_columns.empty() ? flags.Without({Flag::kRuns, Flag::kJobs, Flag::kSummary}) : flags;
    return {name, steps, taken, refusals};
  }
};

// Exit code of a program whose standard output was closed by its reader (`| head`) before it
// had written everything: the code of a process ended by SIGPIPE, as a shell expects, though
// the program ends as it chooses, with its outputs finished and one line said.
constexpr int kClosedOutputExit = 141;

// Standard output as the programs write it (the usage, the summary rows): every write checked.
// The first failure is kept and, as nothing the runs do can reach their reader any more, asks
// the runs to stop (RequestStop). Used by one thread at a time.
class StandardOutput {
 public:
  // Writes `text` and flushes it; false once standard output has failed.
  bool Put(const std::string& text);
  // At the program's end: flushes, and checks that the file takes its close (a full disk, or a
  // network file system, may say so only then). 0, or the exit code of the first failure
  // (kClosedOutputExit for a reader gone, 74 otherwise) with `report` as one line.
  int Finish(std::string& report);

 private:
  void Failed();
  int errno_ = 0;
};

// Installs the interrupt handlers first of all (run/interrupt.h), parses the command line (bad
// lines: message and usage on stderr, exit 64; --help, --version on stdout, exit 0), makes the
// window or headless back end and a context, runs `body` and returns its exit code. However the run
// ends (normally, or by a Halt thrown anywhere inside), the back end is closed and the outputs
// finished (RunContext::FinishOutputs); then a normal headless end writes the summary, and a Halt
// its report on stderr and its code. A lost snapshot or statistics file makes a normal end exit 74;
// a lost recording is only said. With --summary the header of the summary columns goes to stdout,
// and the run's row after it when the run ends with 0; when stdout is a regular file, the run's
// provenance comes before them as "# key value" lines and how it ended after them. With --runs
// the body is run once per run of the ensemble. A program that ended with 0 but could not write
// its standard output ends with that failure's code.
int ProgramMain(int argc, char** argv, const ProgramFacts& info,
                const std::function<int(RunContext&)>& body);

// What --version prints: "<program> <version>", then the build's "commit", "build" and
// "compiler" as "key value" lines, the names and values of every output's provenance, so that a
// tool can read a build's facts without running it (`colony --version | sed -n 's/^commit //p'`).
std::string VersionText(std::string_view program);

}  // namespace run
