// Interrupts as a run sees them: the first SIGINT or SIGTERM is a key press and leaves the
// default action in place, so that a second one ends the process at once. Each case runs in a
// child process, which the signals are allowed to end.
#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/headless_backend.h"

namespace {

// Runs `body` in a child; its exit status as waitpid gives it.
template <class Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(Interrupts, TheFirstSignalIsAKeyAndTheSecondEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM}) {
    const int status = InChild([sig] {
      signal(sig, SIG_DFL);
      platform::CatchInterrupts();
      int fds[2];
      if (pipe(fds) != 0) _exit(10);
      platform::HeadlessBackend backend(fds[0]);
      if (backend.KeyWaiting()) _exit(11);
      raise(sig);
      if (platform::InterruptSignal() != sig) _exit(12);
      if (!backend.KeyWaiting()) _exit(13);
      // A line read ends instead of waiting for a keyboard that will not come.
      std::string line;
      if (backend.ReadLine(line)) _exit(14);
      raise(sig);
      _exit(15);  // not reached: the second signal ends the process
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << " exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
  }
}

TEST(Interrupts, ASignalIgnoredAtTheStartStaysIgnored) {
  const int status = InChild([] {
    signal(SIGINT, SIG_IGN);
    platform::CatchInterrupts();
    raise(SIGINT);
    _exit(platform::InterruptSignal() == 0 ? 0 : 20);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Interrupts, TheExitCodesAreTheConventionalOnes) {
  EXPECT_EQ(platform::InterruptExitCode(SIGINT), 130);
  EXPECT_EQ(platform::InterruptExitCode(SIGTERM), 143);
}

}  // namespace
