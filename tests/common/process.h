// Running a built program as a user would, for end-to-end tests: in a directory of the test's,
// with given standard input and environment, its output and exit code collected.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exit_code = -1;   // -1 when it had to be killed, did not start or ended by a signal
  int term_signal = 0;  // the signal that ended it, if one did
  std::string out, err;
};

struct ProcessSpec {
  std::vector<std::string> argv;
  std::string cwd;
  std::string input;             // written to standard input, which is then closed
  std::vector<std::string> env;  // NAME=VALUE added to (or replacing in) the environment
  std::vector<std::string> unset;
  int timeout_seconds = 120;
  // Run as the unprivileged user nobody when the tests run as root, so that permissions count.
  bool unprivileged = false;
  // Start it in a process group of its own, as a shell starts a job, so that a signal can be
  // sent to the group as a terminal sends Ctrl-C.
  bool own_group = false;
  // Standard input read from this file instead of `input` (/dev/zero, say), and standard output
  // written to this one instead of being collected (/dev/full, a FIFO).
  std::string stdin_path = "";
  std::string stdout_path = "";
  // The program's address space limit in bytes (as `ulimit -v` sets it); 0 for none.
  std::uint64_t address_space = 0;
  // The most processes and threads its user may have (`ulimit -u`; root has no such limit, so
  // with `unprivileged`); 0 for none.
  std::uint64_t processes = 0;
};

ProcessResult RunProcess(const ProcessSpec& spec);

// A process started and not yet waited for, for tests that act on it while it runs.
struct RunningProcess {
  pid_t pid = -1;
  ProcessSpec spec;
  std::string dir, in_path, out_path, err_path;
};
RunningProcess StartProcess(const ProcessSpec& spec);
// Waits for its end (killing it after its timeout) and collects what it wrote.
ProcessResult WaitProcess(RunningProcess& process);

// Whether the tests run under a sanitizer, whose programs reserve more address space than any
// limit a test sets would leave them.
constexpr bool kUnderSanitizer =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

// The temporary files (".<name>.tmp-<pid>") anywhere under `dir`.
std::vector<std::string> TemporaryFiles(const std::string& dir);

// Whether the process `pid` is still there (a zombie not yet reaped counts as gone).
bool ProcessAlive(pid_t pid);

// The name of the test that is running, for naming its directories.
std::string TestName();

// A fresh empty directory under the test temp dir, named after `name`.
std::string FreshDirectory(const std::string& name);

std::string ReadFile(const std::string& path);

// Whether `out` is exactly the three console lines of a graphics screen that cannot be opened:
// "Graphics error:", one line of reason, "Program aborted...".
bool IsGraphicsFailureMessage(const std::string& out);

}  // namespace testing_support
