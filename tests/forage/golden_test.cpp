// The golden runs of forage, in process.
#include <gtest/gtest.h>

#include "common/golden_forage.h"

namespace {

class GoldenRun : public testing::TestWithParam<golden::ForageScenario> {};

TEST_P(GoldenRun, GivesItsRecordedOutcome) {
  const golden::ForageScenario& s = GetParam();
  const golden::ForageOutcome got = golden::RunForageScenario(s, HERSHEY_FONT_DIR);
  // The outcome is compared as a whole. On a mismatch the message prints the new one in the form
  // of a scenario entry.
  EXPECT_EQ(got, s.expected) << s.name << ": re-record only a change that is meant, as\n"
                             << "      {\"" << s.name << "\", ..., " << got << "},";
}

// The scenario's name becomes part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, GoldenRun, testing::ValuesIn(golden::ForageScenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
