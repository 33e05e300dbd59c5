/*
 * Starts a program with fork and execv and collects how it ended. Its standard streams are files
 * in its working directory, not pipes, so a child that writes a lot never waits for the test to
 * read. StartProcess returns at once and WaitProcess reads and removes those files; RunProcess
 * does one after the other. A child that fails during its own setup reports it through exit codes
 * 124 to 127.
 */
#include "common/process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

// The process id keeps test processes running side by side apart. Calling this twice with one name
// in one process empties the first directory.
std::string FreshDirectory(const std::string& name) {
  const fs::path dir =
      fs::path(testing::TempDir()) / ("colony_e2e_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

std::string TestName() {
  return testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool IsGraphicsFailureMessage(const std::string& out) {
  return std::regex_match(out, std::regex("Graphics error:\n[^\n]+\nProgram aborted\\.\\.\\.\n"));
}

RunningProcess StartProcess(const ProcessSpec& spec) {
  RunningProcess p;
  p.spec = spec;
  p.dir = spec.cwd.empty() ? FreshDirectory("run") : spec.cwd;
  p.in_path = p.dir + "/.stdin";
  p.out_path = p.dir + "/.stdout";
  p.err_path = p.dir + "/.stderr";
  {
    // The inner block closes the stream, and so flushes it, before the fork; otherwise the child
    // could find the input file still empty.
    std::ofstream in(p.in_path, std::ios::binary);
    in << spec.input;
  }
  // The child leaves only through execv or _exit. Returning, or calling exit, would run the test
  // program's own cleanup a second time.
  p.pid = fork();
  if (p.pid == 0) {
    if (chdir(p.dir.c_str()) != 0) _exit(127);
    if (spec.own_group && setpgid(0, 0) != 0) _exit(125);
    const int in =
        open(spec.stdin_path.empty() ? p.in_path.c_str() : spec.stdin_path.c_str(), O_RDONLY);
    // A given stdout_path is opened without O_CREAT, so it must exist already. Opening a FIFO
    // waits for a reader, but only the child is held up.
    const int out = spec.stdout_path.empty()
                        ? open(p.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                        : open(spec.stdout_path.c_str(), O_WRONLY);
    const int err = open(p.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The signals a test sends must reach the program as they would from a terminal.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_DFL);
    // A crash that a test provokes should leave no core file among the program's own files.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (spec.address_space != 0) {
      const rlimit limit{spec.address_space, spec.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(124);
    }
    if (spec.processes != 0) {
      const rlimit limit{spec.processes, spec.processes};
      if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(124);
    }
    constexpr gid_t kNobody = 65534;
    // The user id goes last, because after giving up root the process could no longer change its
    // groups. The streams are already open by now, so nobody needs no write access to the
    // directory for them.
    if (spec.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(126);
    // Removal comes first, so a name in both lists ends up set. putenv keeps the pointer it is
    // given, which is fine as spec lives until execv.
    for (const auto& name : spec.unset) unsetenv(name.c_str());
    for (const auto& kv : spec.env) putenv(const_cast<char*>(kv.c_str()));
    std::vector<char*> args;
    for (const auto& a : spec.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return p;
}

ProcessResult WaitProcess(RunningProcess& p) {
  ProcessResult result;
  // The time allowed counts from this call, not from when the process was started.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(p.spec.timeout_seconds);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(p.pid, &status, WNOHANG);
    if (done == p.pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // The second waitpid reaps the killed child so that no zombie stays. The result goes back
      // with exit_code -1 and no output, and the capture files are left in place.
      kill(p.pid, SIGKILL);
      waitpid(p.pid, &status, 0);
      ADD_FAILURE() << p.spec.argv[0] << " did not end within " << p.spec.timeout_seconds << " s";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  result.out = ReadFile(p.out_path);
  result.err = ReadFile(p.err_path);
  // Tests list the directory to see what the program made, so the capture files must be gone by
  // then.
  fs::remove(p.in_path);
  fs::remove(p.out_path);
  fs::remove(p.err_path);
  return result;
}

std::vector<std::string> TemporaryFiles(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  // The error_code overloads do not throw for a missing or unreadable directory; the walk stops
  // and what was found so far is returned.
  for (auto e = fs::recursive_directory_iterator(dir, ec); !ec && e != fs::end(e); e.increment(ec))
    if (e->path().filename().string().find(".tmp-") != std::string::npos)
      found.push_back(e->path().string());
  return found;
}

bool ProcessAlive(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // The line reads like "State: Z (zombie)", and a capital Z marks a zombie. A process that is
  // gone has no status file, so the loop never runs and the answer is false.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("State:", 0) == 0) return line.find('Z') == std::string::npos;
  return false;
}

ProcessResult RunProcess(const ProcessSpec& spec) {
  RunningProcess p = StartProcess(spec);
  return WaitProcess(p);
}

}  // namespace testing_support
