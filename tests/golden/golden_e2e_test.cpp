// The golden runs through the built programs, as a user starts them: the final picture of
// --snapshot and the counts of the headless summary must be the recorded ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "common/golden.h"
#include "common/process.h"
#include "platform/png.h"
#include "platform/screen.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::RunProcess;

std::uint64_t SnapshotDigest(const std::string& path) {
  std::vector<std::uint8_t> pixels;
  std::string error;
  EXPECT_TRUE(platform::ReadPng(path, pixels, error)) << error;
  return golden::PixelDigest(pixels.data(), pixels.size());
}

class ColonyGolden : public testing::TestWithParam<golden::ColonyScenario> {};

TEST_P(ColonyGolden, TheProgramGivesTheRecordedPictureAndCounts) {
  const golden::ColonyScenario& s = GetParam();
  const std::string dir = FreshDirectory(std::string(s.name));
  std::string binary = s.program == golden::Program::kColony ? COLONY_BIN : COLONYFIX_BIN;
  if (!s.parameters.empty()) {
    binary = TESTDRIVE_BIN;
    fs::create_directories(dir + "/drive_c/apps/msoffice/access");
    std::ofstream(dir + "/drive_c/apps/msoffice/access/antdata.dat") << s.parameters << "\n";
  }
  const auto r = RunProcess({{binary, "--headless", "--seed", std::to_string(s.seed), "--ticks",
                              std::to_string(s.ticks), "--snapshot", "end.png"},
                             dir,
                             "",
                             {},
                             {},
                             600});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  const std::string err = r.err;
  ASSERT_TRUE(std::regex_search(err, m,
                                std::regex("bugs (-?\\d+), cubs (-?\\d+), slaves (-?\\d+), "
                                           "hunters (-?\\d+), total since start (-?\\d+), "
                                           "skipped creations (\\d+)")))
      << err;
  golden::ColonyOutcome got;
  got.screen = SnapshotDigest(dir + "/end.png");
  got.bugs = std::stoi(m[1]);
  got.cubs = std::stoi(m[2]);
  got.slaves = std::stoi(m[3]);
  got.hunters = std::stoi(m[4]);
  got.created = std::stoi(m[5]);
  got.skipped = std::stoll(m[6]);
  got.ticks = s.expected.ticks;  // per-tick counts are the in-process runs' to check
  EXPECT_EQ(got, s.expected) << s.name;
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ColonyGolden, testing::ValuesIn(golden::ColonyScenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

class ForageGolden : public testing::TestWithParam<golden::ForageScenario> {};

TEST_P(ForageGolden, TheProgramGivesTheRecordedPicture) {
  const golden::ForageScenario& s = GetParam();
  const std::string dir = FreshDirectory(std::string(s.name));
  const auto r = RunProcess({{FORAGE_BIN, "--headless", "--seed", std::to_string(s.seed), "--ticks",
                              std::to_string(s.passes), "--snapshot", "end.png"},
                             dir,
                             std::to_string(s.population) + "\n",
                             {},
                             {},
                             600});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  const std::string err = r.err;
  ASSERT_TRUE(std::regex_search(
      err, m, std::regex("(\\d+) passes, (\\d+) builds, free memory (\\d+) bytes")))
      << err;
  golden::ForageOutcome got;
  got.screen = SnapshotDigest(dir + "/end.png");
  got.passes = std::stoll(m[1]);
  got.builds = std::stoll(m[2]);
  got.free_bytes = std::stoull(m[3]);
  EXPECT_EQ(got, s.expected) << s.name;
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ForageGolden, testing::ValuesIn(golden::ForageScenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
