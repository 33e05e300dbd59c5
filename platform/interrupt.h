// Interrupted runs: SIGINT or SIGTERM ends a run as a key press does, at the end of the step it
// is in, so that every output is completed; a second signal ends the process at once.
// The one piece of process-wide state in the layer, because a signal reaches the process, not a
// run: every run of the process (an ensemble's too) sees the same request and stops.
#pragma once

namespace platform {

// Installs the handlers; safe to call more than once.
void CatchInterrupts();
// The signal that asked the runs to stop (SIGINT, SIGTERM), or 0. A relaxed atomic load.
int InterruptSignal();
// The conventional exit code of a process that ends because of `signal` (128 + its number).
constexpr int InterruptExitCode(int signal) {
  return 128 + signal;
}

}  // namespace platform
