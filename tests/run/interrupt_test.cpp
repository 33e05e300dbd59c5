// Interrupts as a run sees them: the first SIGINT, SIGTERM, SIGHUP or SIGQUIT is a key press,
// and a second one of any kind removes the temporary files held and ends the process at once.
// Each case runs in a child process, which the signals are allowed to end.
#include "run/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/process.h"
#include "platform/headless_backend.h"
#include "run/output_file.h"

namespace {

namespace fs = std::filesystem;

// Runs `body` in a child; its exit status as waitpid gives it. A SIGQUIT ending the child
// leaves no core file.
template <class Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(Interrupts, TheFirstSignalIsAKeyAndTheSecondEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // The child says how far it got before the second signal: past every check of the first.
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const int status = InChild([sig, &told] {
      close(told[0]);
      signal(sig, SIG_DFL);
      run::CatchInterrupts();
      int fds[2];
      if (pipe(fds) != 0) _exit(10);
      platform::HeadlessBackend backend(fds[0]);
      backend.SetStopRequest(&run::InterruptSignal);
      if (backend.KeyWaiting()) _exit(11);
      raise(sig);
      if (run::InterruptSignal() != sig) _exit(12);
      if (!backend.KeyWaiting()) _exit(13);
      // A line read ends instead of waiting for a keyboard that will not come.
      std::string line;
      if (backend.ReadLine(line)) _exit(14);
      if (write(told[1], "1", 1) != 1) _exit(16);
      raise(sig);
      _exit(15);  // not reached: the second signal ends the process
    });
    close(told[1]);
    char got = 0;
    EXPECT_EQ(read(told[0], &got, 1), 1) << sig << ": ended by the first signal";
    close(told[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << " exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
  }
}

TEST(Interrupts, ASecondSignalOfAnotherKindEndsTheProcessToo) {
  for (const auto& signals :
       {std::pair{SIGINT, SIGTERM}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}, {SIGTERM, SIGQUIT}}) {
    const int first = signals.first, second = signals.second;
    const int status = InChild([first, second] {
      run::CatchInterrupts();
      raise(first);
      if (run::InterruptSignal() != first) _exit(12);
      raise(second);
      _exit(15);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << first << " exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), second);
  }
}

// Files held when the second signal comes are removed, however many there are and however long
// their paths (up to the system's limit); one released first, or never held, stays.
TEST(Interrupts, TheSecondSignalRemovesTheFilesHeld) {
  const std::string dir = testing_support::FreshDirectory("held");
  const std::string released = dir + "/released", other = dir + "/other";
  // A path of about 3,000 bytes: directories of 200-byte names.
  std::string deep = dir;
  for (int i = 0; i < 15; ++i) deep += "/" + std::string(200, static_cast<char>('a' + i));
  fs::create_directories(deep);
  std::vector<std::string> held = {deep + "/long"};
  for (int i = 0; i < 600; ++i) held.push_back(dir + "/held-" + std::to_string(i));
  for (const std::string& f : held) std::ofstream(f) << "x";
  for (const std::string& f : {released, other}) std::ofstream(f) << "x";
  const int status = InChild([&] {
    run::CatchInterrupts();
    for (const std::string& f : held) {
      const int h = run::HoldTemporary(f);
      if (h < 0) _exit(10);
      run::TemporaryCreated(h, true);
    }
    const int r = run::HoldTemporary(released);
    if (r < 0) _exit(11);
    run::TemporaryCreated(r, true);
    run::ReleaseTemporary(r);
    raise(SIGTERM);
    raise(SIGTERM);
    _exit(15);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  std::size_t left = 0;
  for (const std::string& f : held) left += fs::exists(f);
  EXPECT_EQ(left, 0u) << "of " << held.size();
  EXPECT_TRUE(fs::exists(released));
  EXPECT_TRUE(fs::exists(other));
  fs::remove_all(dir);
}

// Threads that keep making outputs (as the runs of an ensemble with checkpoints do) while the
// second signal sweeps: no temporary file may appear after the sweep, nor escape it. Each turn
// signals at another moment of the threads' work.
TEST(Interrupts, NoTemporaryFileOutlivesASecondSignalWhileThreadsMakeThem) {
  const std::string dir = testing_support::FreshDirectory("threads");
  constexpr int kTurns = 30, kThreads = 12;
  int left = 0, ended = 0;
  for (int turn = 0; turn < kTurns; ++turn) {
    const std::string turn_dir = dir + "/" + std::to_string(turn);
    fs::create_directories(turn_dir);
    const int status = InChild([&] {
      run::CatchInterrupts();
      std::atomic<int> made{0};
      for (int t = 0; t < kThreads; ++t)
        std::thread([&, t] {
          const std::string target = turn_dir + "/out-" + std::to_string(t);
          for (;;) {
            run::OutputFile file;
            std::string error;
            if (file.Create(target, error)) {
              std::fputs("x", file.stream());
              file.Commit(error);
            }
            made.fetch_add(1);
          }
        }).detach();
      while (made.load() < kThreads * (1 + turn % 5)) std::this_thread::yield();
      raise(SIGTERM);
      raise(SIGTERM);
      _exit(15);
    });
    ended += WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    left += static_cast<int>(testing_support::TemporaryFiles(turn_dir).size());
  }
  EXPECT_EQ(ended, kTurns);
  EXPECT_EQ(left, 0) << "temporary files left in " << dir;
  fs::remove_all(dir);
}

// Standard output gone is a stop of the process's own: the runs stop as on a first signal, and
// a signal after it is still a first one, not the one that ends the process at once.
TEST(Interrupts, AStopOfTheProcesssOwnIsNoSignal) {
  const int status = InChild([] {
    run::CatchInterrupts();
    if (run::StopRequested() != 0) _exit(10);
    run::RequestStop();
    if (run::StopRequested() == 0 || run::InterruptSignal() != 0) _exit(11);
    raise(SIGTERM);
    _exit(run::InterruptSignal() == SIGTERM ? 0 : 12);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Interrupts, ASignalIgnoredAtTheStartStaysIgnored) {
  const int status = InChild([] {
    signal(SIGINT, SIG_IGN);
    run::CatchInterrupts();
    raise(SIGINT);
    _exit(run::InterruptSignal() == 0 ? 0 : 20);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Interrupts, TheExitCodesAreTheConventionalOnes) {
  EXPECT_EQ(run::InterruptExitCode(SIGHUP), 129);
  EXPECT_EQ(run::InterruptExitCode(SIGINT), 130);
  EXPECT_EQ(run::InterruptExitCode(SIGQUIT), 131);
  EXPECT_EQ(run::InterruptExitCode(SIGTERM), 143);
}

}  // namespace
