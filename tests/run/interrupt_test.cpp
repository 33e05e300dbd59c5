// Interrupts as a run sees them: the first SIGINT or SIGTERM is a key press, and a second one of
// either kind removes the temporary files held and ends the process at once. Each case runs in
// a child process, which the signals are allowed to end.
#include "run/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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
      raise(sig);
      _exit(15);  // not reached: the second signal ends the process
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << " exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
  }
}

TEST(Interrupts, ASecondSignalOfTheOtherKindEndsTheProcessToo) {
  for (const auto& signals : {std::pair{SIGINT, SIGTERM}, {SIGTERM, SIGINT}}) {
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

// Files held when the second signal comes are removed; one released first, or never held, stays.
TEST(Interrupts, TheSecondSignalRemovesTheFilesHeld) {
  const std::string dir = testing::TempDir() + "interrupt_held_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string held = dir + "/held", released = dir + "/released", other = dir + "/other";
  for (const std::string& f : {held, released, other}) std::ofstream(f) << "x";
  const int status = InChild([&] {
    run::CatchInterrupts();
    if (run::HoldTemporary(held) < 0) _exit(10);
    const int r = run::HoldTemporary(released);
    if (r < 0) _exit(11);
    run::ReleaseTemporary(r);
    if (run::HoldTemporary(std::string(5000, 'a')) != -1) _exit(12);  // too long
    raise(SIGTERM);
    raise(SIGTERM);
    _exit(15);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_FALSE(std::filesystem::exists(held));
  EXPECT_TRUE(std::filesystem::exists(released));
  EXPECT_TRUE(std::filesystem::exists(other));
  std::filesystem::remove_all(dir);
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
  EXPECT_EQ(run::InterruptExitCode(SIGINT), 130);
  EXPECT_EQ(run::InterruptExitCode(SIGTERM), 143);
}

}  // namespace
