// Interrupted runs: SIGINT or SIGTERM ends a run as a key press does, at the end of the step it
// is in, so that every output is completed; a second signal ends the process at once, after
// removing the temporary files of the outputs still being written.
// The one piece of process-wide state in the layer, because a signal reaches the process, not a
// run: every run of the process (an ensemble's too) sees the same request and stops, and the
// temporary files of all its runs are in one table the handler can reach.
#pragma once

#include <string>

namespace run {

// Installs the handlers; safe to call more than once.
void CatchInterrupts();
// The signal that asked the runs to stop (SIGINT, SIGTERM), or 0. A relaxed atomic load.
int InterruptSignal();
// Enters `path` (a temporary file just created) in the table a second signal removes; safe from
// any thread. Returns the handle for ReleaseTemporary, or -1 when the path is too long or the
// table is full, and the file is then left behind by a second signal as before.
int HoldTemporary(const std::string& path);
// Takes the file of `handle` out of the table once it is renamed or removed; -1 is ignored.
void ReleaseTemporary(int handle);
// The conventional exit code of a process that ends because of `signal` (128 + its number).
constexpr int InterruptExitCode(int signal) {
  return 128 + signal;
}

}  // namespace run
