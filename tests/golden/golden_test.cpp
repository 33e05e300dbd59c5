// The golden runs in process: colony, colonyfix and forage through their libraries.
#include <gtest/gtest.h>

#include "common/golden_colony.h"
#include "common/golden_forage.h"

namespace {

class ColonyGoldenRun : public testing::TestWithParam<golden::ColonyScenario> {};

TEST_P(ColonyGoldenRun, GivesItsRecordedOutcome) {
  const golden::ColonyScenario& s = GetParam();
  const golden::ColonyOutcome got = golden::RunColonyScenario(s, GOLDEN_DRIVE_C);
  EXPECT_EQ(got, s.expected) << s.name << ": re-record only a change that is meant, as\n"
                             << "      {\"" << s.name << "\", ..., " << got << "},";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ColonyGoldenRun, testing::ValuesIn(golden::ColonyScenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

class ForageGoldenRun : public testing::TestWithParam<golden::ForageScenario> {};

TEST_P(ForageGoldenRun, GivesItsRecordedOutcome) {
  const golden::ForageScenario& s = GetParam();
  const golden::ForageOutcome got = golden::RunForageScenario(s, HERSHEY_FONT_DIR);
  EXPECT_EQ(got, s.expected) << s.name << ": re-record only a change that is meant, as\n"
                             << "      {\"" << s.name << "\", ..., " << got << "},";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ForageGoldenRun, testing::ValuesIn(golden::ForageScenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
