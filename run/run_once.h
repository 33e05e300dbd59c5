// One run of a program, however it ends: its own context and back end, a Halt caught, the back
// end closed and the outputs finished, and what it leaves as a value. A run alone (ProgramMain)
// and each run of an ensemble (--runs) are made so.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "run/cli.h"
#include "run/pool.h"
#include "run/program.h"
#include "run/run_context.h"

namespace run {

// What one run leaves: how it ended, its code, its lost outputs, its summary.
struct RunResult {
  int code = 0;  // the body's, or the Halt's
  bool halted = false;
  std::string halt_report;                   // the Halt's one line, or empty
  std::vector<RunContext::LostOutput> lost;  // what could not be written, in order
  std::string summary;                       // the run's stderr line, when it ended normally
  // Its CSV row, when it ended normally: the program's columns, then the end and wall time.
  std::string summary_row;
  Notes provenance;  // where the run came from, as its outputs say
  Notes end;         // how it ended
  // No snapshot or statistics file was lost.
  bool Written() const;
  // The exit code the run's ending stands for: a normal end that lost a snapshot or statistics
  // file is 74.
  int ExitCode() const { return halted || Written() ? code : kCannotWriteExit; }
  // Whether the run has a summary row to show: it ended normally with 0 and kept its files.
  bool HasRow() const { return !halted && ExitCode() == 0 && !summary_row.empty(); }
};

// Runs `body` once with its own context on `backend` (a run of an ensemble shows no progress
// line), however it ends: a Halt is caught, the back end closed and the outputs finished.
// `command` is the command line the run was started with, for its outputs' provenance. A run
// of an ensemble takes its turns on the cores (`turn`) after its steps.
RunResult RunOnce(const Options& options, platform::Backend& backend, const ProgramFacts& info,
                  const std::function<int(RunContext&)>& body, bool progress = true,
                  const std::string& command = "", Turn* turn = nullptr);

}  // namespace run
