// The golden runs through the built programs, as a user starts them: the final picture of
// --snapshot and the counts of the headless summary must be the recorded ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>

#include "common/golden.h"
#include "common/process.h"
#include "platform/screen.h"
#include "run/png.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::RunProcess;

std::uint64_t SnapshotDigest(const std::string& path) {
  std::vector<std::uint8_t> pixels;
  std::string error;
  EXPECT_TRUE(run::ReadPng(path, pixels, error)) << error;
  return golden::PixelDigest(pixels.data(), pixels.size());
}

// Runs `argv` headless in `dir` with `input`, ending with a snapshot end.png there; the
// numbers the summary line gives by `pattern`.
std::vector<long long> RunAndRead(const std::string& dir, std::vector<std::string> argv,
                                  const std::string& input, const std::string& pattern) {
  for (const char* arg : {"--headless", "--snapshot", "end.png"}) argv.emplace_back(arg);
  const auto r = RunProcess({argv, dir, input, {}, {}, 600});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  const std::string err = r.err;
  std::vector<long long> numbers;
  if (!std::regex_search(err, m, std::regex(pattern))) {
    ADD_FAILURE() << "no summary in: " << err;
    return numbers;
  }
  for (std::size_t i = 1; i < m.size(); ++i) numbers.push_back(std::stoll(m[i]));
  return numbers;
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
  const std::vector<long long> n = RunAndRead(
      dir, {binary, "--seed", std::to_string(s.seed), "--ticks", std::to_string(s.ticks)}, "",
      "bugs (\\d+), cubs (\\d+), slaves (\\d+), hunters (\\d+), "
      "total since start (\\d+), skipped creations (\\d+)");
  ASSERT_EQ(n.size(), 6u);
  golden::ColonyOutcome got;
  got.screen = SnapshotDigest(dir + "/end.png");
  // The program says the true counts; the record keeps the panel's 16-bit fields, whose
  // "Total since start" is the next Id, one more than those made.
  got.bugs = static_cast<std::int16_t>(n[0]);
  got.cubs = static_cast<std::int16_t>(n[1]);
  got.slaves = static_cast<std::int16_t>(n[2]);
  got.hunters = static_cast<std::int16_t>(n[3]);
  got.created = static_cast<std::int16_t>(n[4] + 1);
  got.skipped = n[5];
  got.ticks = s.expected.ticks;  // per-tick counts are the in-process runs' to check
  EXPECT_EQ(got, s.expected) << s.name;
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ColonyGolden, testing::ValuesIn(golden::ColonyScenarios()),
                         golden::ScenarioName());

class ForageGolden : public testing::TestWithParam<golden::ForageScenario> {};

TEST_P(ForageGolden, TheProgramGivesTheRecordedPicture) {
  const golden::ForageScenario& s = GetParam();
  const std::string dir = FreshDirectory(std::string(s.name));
  const std::vector<long long> n = RunAndRead(
      dir, {FORAGE_BIN, "--seed", std::to_string(s.seed), "--ticks", std::to_string(s.passes)},
      std::to_string(s.population) + "\n",
      "(\\d+) passes, (\\d+) builds, free memory (\\d+) bytes");
  ASSERT_EQ(n.size(), 3u);
  golden::ForageOutcome got;
  got.screen = SnapshotDigest(dir + "/end.png");
  got.passes = n[0];
  got.builds = n[1];
  got.free_bytes = static_cast<std::size_t>(n[2]);
  EXPECT_EQ(got, s.expected) << s.name;
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ForageGolden, testing::ValuesIn(golden::ForageScenarios()),
                         golden::ScenarioName());

}  // namespace
