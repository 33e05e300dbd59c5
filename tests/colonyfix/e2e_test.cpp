// The built colonyfix program: no parameter file, a silent graphics failure, the colony's run.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::RunProcess;

std::string TestName() {
  return testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(ColonyfixProgram, RunsWithoutAnyParameterFile) {
  const std::string dir = FreshDirectory(TestName());
  const auto r = RunProcess(
      {{COLONYFIX_BIN, "--headless", "--seed", "3", "--ticks", "500"}, dir, "", {}, {}, 120});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("colonyfix: 500 ticks"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir + "/trace.dat"));
  EXPECT_EQ(fs::file_size(dir + "/trace.dat"), 0u);
}

TEST(ColonyfixProgram, WithoutADisplayItExits1AndWritesNothing) {
  const std::string dir = FreshDirectory(TestName());
  const auto r = RunProcess({{COLONYFIX_BIN}, dir, "", {}, {"DISPLAY", "WAYLAND_DISPLAY"}, 60});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(dir + "/trace.dat"));
}

TEST(ColonyfixProgram, WithoutItsDriverDirectoryItExits1AndWritesNothing) {
  const std::string dir = FreshDirectory(TestName());
  const auto r = RunProcess({{NODRIVER_BIN, "--headless", "--ticks", "5"}, dir, "", {}, {}, 60});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

}  // namespace
