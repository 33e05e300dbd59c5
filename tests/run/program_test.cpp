// The endings every program shares: snapshot, summary, a Halt's report and code.
#include "run/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/halt.h"
#include "run/png.h"

namespace platform {

// The window back end of this test binary: these tests only run headless.
std::unique_ptr<Backend> MakeWindowBackend(const std::string&) {
  // ADD_FAILURE marks the test failed without leaving the function, so a null back end is still
  // returned to the caller.
  ADD_FAILURE() << "a headless test asked for a window";
  return nullptr;
}

}  // namespace platform

namespace {

namespace fs = std::filesystem;

struct Ending {
  const char* name;
  bool open_graphics;  // before the ending
  int halt_code;       // 0: the body returns 0
  int code;
  bool snapshot;
  const char* err;  // what stderr holds
};

class RunEndings : public testing::TestWithParam<Ending> {};

TEST_P(RunEndings, WriteWhatTheEndingCallsFor) {
  const Ending& e = GetParam();
  const fs::path dir = fs::path(testing::TempDir()) / ("program_test_" + std::string(e.name));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string picture = (dir / "end.png").string();
  const char* argv[] = {"prog", "--headless", "--snapshot", picture.c_str(), nullptr};
  testing::internal::CaptureStderr();
  const int code = run::ProgramMain(
      4, const_cast<char**>(argv), {"prog", "Prog", "tick"}, [&](run::RunContext& context) {
        const auto screen = std::make_shared<platform::Screen>();
        if (e.open_graphics) context.OpenGraphics(screen, {});
        screen->PutPixel(3, 4, 12);
        context.SetSummary("prog: the summary");
        if (e.halt_code != 0) throw platform::Halt(e.halt_code, "Runtime error 203: heap overflow");
        return 0;
      });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, e.code);
  EXPECT_EQ(err, e.err);
  ASSERT_EQ(fs::exists(picture), e.snapshot);
  if (e.snapshot) {
    std::vector<std::uint8_t> pixels;
    std::string error;
    ASSERT_TRUE(run::ReadPng(picture, pixels, error)) << error;
    EXPECT_EQ(pixels[4 * 640 + 3], 12);
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RunEndings,
    testing::Values(
        Ending{"Normal", true, 0, 0, true, "prog: the summary\n"},
        // The picture of a run the heap report ended is still the one asked for.
        Ending{"HeapReport", true, 203, 203, true, "prog: Runtime error 203: heap overflow\n"},
        // Nothing was ever shown: there is no picture to write.
        Ending{"BeforeTheScreen", false, 2, 2, false, "prog: Runtime error 203: heap overflow\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A statistics file is kept by every ending once the run has written to it, and by none before.
TEST(StatsEnding, AStartedFileIsKeptHoweverTheRunEnds) {
  const struct {
    const char* name;
    bool start;  // the run writes its first line
    int halt_code;
    bool kept;
  } cases[] = {{"Normal", true, 0, true},
               {"HeapReport", true, 203, true},
               {"BeforeItsFirstLine", false, 2, false}};
  for (const auto& c : cases) {
    const fs::path dir = fs::path(testing::TempDir()) / ("program_stats_" + std::string(c.name));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string stats = (dir / "run.csv").string();
    const char* argv[] = {"prog", "--headless", "--stats", stats.c_str(), nullptr};
    testing::internal::CaptureStderr();
    const int code = run::ProgramMain(4, const_cast<char**>(argv), {"prog", "Prog", "tick"},
                                      [&](run::RunContext& context) {
                                        context.OpenOutputs();
                                        if (c.start) std::fputs("# head\n", context.StartStats());
                                        if (c.halt_code != 0) throw platform::Halt(c.halt_code, "");
                                        return 0;
                                      });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.halt_code) << c.name;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    EXPECT_EQ(names, c.kept ? std::vector<std::string>{"run.csv"} : std::vector<std::string>{})
        << c.name;
    fs::remove_all(dir);
  }
}

TEST(SnapshotEnding, AnUnwritableSnapshotEndsWith74) {
  const char* argv[] = {"prog", "--headless", "--snapshot", "/nonexistent/dir/end.png", nullptr};
  testing::internal::CaptureStderr();
  const int code = run::ProgramMain(
      4, const_cast<char**>(argv), {"prog", "Prog", "tick"}, [](run::RunContext& context) {
        context.OpenGraphics(std::make_shared<platform::Screen>(), {});
        context.SetSummary("prog: the summary");
        return 0;
      });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 74);
  EXPECT_NE(err.find("/nonexistent/dir/end.png"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;  // said once, no summary
}

}  // namespace
