#include "run/run_once.h"

#include <new>

#include "platform/halt.h"
#include "run/interrupt.h"

namespace run {

bool RunResult::Written() const {
  for (const auto& l : lost)
    if (l.changes_exit) return false;
  return true;
}

RunResult RunOnce(const Options& options, platform::Backend& backend, const ProgramFacts& info,
                  const std::function<int(RunContext&)>& body, bool progress,
                  const std::string& command, Turn* turn) {
  // A signal, or a standard output gone, stops the run as a key does.
  backend.SetStopRequest(&StopRequested);
  RunContext context(options, backend, info.steps, progress);
  context.SetOrigin(info.name, command);
  if (turn != nullptr)
    context.SetBetweenSteps([turn, steps = options.ticks.value_or(0)](long long step) {
      return turn->AfterStep(step, steps);
    });
  RunResult result;
  try {
    result.code = body(context);
  } catch (const platform::Halt& halt) {
    result.halted = true;
    result.code = halt.Code();
    result.halt_report = halt.Report();
  } catch (const std::bad_alloc&) {
    // The simulations say what they asked for where they make their worlds; this is anything
    // else the run could not get.
    result.halted = true;
    result.code = platform::kOutOfMemoryExit;
    result.halt_report = "not enough memory for the run";
  }
  context.End(result.halted, result.code);
  backend.Close();
  result.lost = context.FinishOutputs();
  result.provenance = context.Provenance();
  result.end = context.EndNotes();
  if (!result.halted) {
    result.summary = context.summary();
    result.summary_row = context.summary_row();
    if (!result.summary_row.empty())
      result.summary_row += "," + platform::CsvRow<RunEnd>(kRunFields, *context.end());
  }
  return result;
}

}  // namespace run
