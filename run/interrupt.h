// Interrupted runs: SIGINT, SIGTERM, SIGHUP (a terminal or ssh session gone) or SIGQUIT ends a
// run as a key press does, at the end of the step it is in, so that every output is completed;
// a second signal ends the process at once, after removing the temporary files of the outputs
// still being written and ending the processes the runs started (ffmpeg).
// The one piece of process-wide state in the layer, because a signal reaches the process, not a
// run: every run of the process (an ensemble's too) sees the same request and stops, and the
// temporary files and processes of all its runs are in one table the handler can reach.
// The table grows with the runs (its places are never given back to the system), so that no
// file is ever beyond the handler's reach, however many runs are under way.
#pragma once

#include <sys/types.h>

#include <string>

namespace run {

// Installs the handlers (SIGPIPE is ignored instead: a closed output is a failed write, which
// the writer reports); safe to call more than once. A signal the process was started to ignore
// (nohup's SIGHUP, a background job's SIGINT) stays ignored.
void CatchInterrupts();
// The signal that asked the runs to stop, or 0. A relaxed atomic load.
int InterruptSignal();
// Asks the runs to stop for a reason of the process's own (its standard output can no longer
// be written): as a first signal does, but a signal after it is still a first one.
void RequestStop();
// Nonzero once an interrupt or RequestStop asked the runs to stop: what every run's key test
// and an ensemble's next run look at.
int StopRequested();

// A temporary file about to be created at `path` (shorter than PATH_MAX), entered in the table
// a second signal removes before the file exists, so that none can appear once the handler has
// swept: create it after this, then say so with TemporaryCreated. Safe from any thread. Returns
// the handle, or -1 when the process is being ended by a second signal: then create nothing.
int HoldTemporary(const std::string& path);
// The file of `handle` now exists, or could not be created (`created` false: the place is
// given back).
void TemporaryCreated(int handle, bool created);
// Takes the file of `handle` out of the table once it is renamed or removed; -1 is ignored.
void ReleaseTemporary(int handle);

// The same for a child process about to be started (ffmpeg): a second signal kills it. -1 when
// the process is being ended: start nothing.
int HoldChild();
// The child of `handle` is `pid` (or was not started: -1, and the place is given back).
void ChildStarted(int handle, pid_t pid);
// Takes the child of `handle` out of the table: before it is reaped, so that its number, which
// another process may get afterwards, is never signalled.
void ReleaseChild(int handle);

// The conventional exit code of a process that ends because of `signal` (128 + its number).
constexpr int InterruptExitCode(int signal) {
  return 128 + signal;
}

}  // namespace run
