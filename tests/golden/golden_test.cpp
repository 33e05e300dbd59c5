// The golden runs in process: colony, colonyfix and forage through their libraries.
#include <gtest/gtest.h>

#include "common/golden_colony.h"
#include "common/golden_forage.h"

namespace {

// Compares an outcome with the one stored in its scenario. The two suites share this template, so
// Outcome just has to support == against s.expected and << for printing. On a mismatch the message
// prints the scenario's name and the new outcome in the shape of a table row, ready to be taken
// over.
template <class Scenario, class Outcome>
void ExpectRecorded(const Scenario& s, const Outcome& got) {
  EXPECT_EQ(got, s.expected) << s.name << ": re-record only a change that is meant, as\n"
                             << "      {\"" << s.name << "\", ..., " << got << "},";
}

class ColonyGoldenRun : public testing::TestWithParam<golden::ColonyScenario> {};
TEST_P(ColonyGoldenRun, GivesItsRecordedOutcome) {
  ExpectRecorded(GetParam(), golden::RunColonyScenario(GetParam(), GOLDEN_DRIVE_C));
}
INSTANTIATE_TEST_SUITE_P(Scenarios, ColonyGoldenRun, testing::ValuesIn(golden::ColonyScenarios()),
                         golden::ScenarioName());

class ForageGoldenRun : public testing::TestWithParam<golden::ForageScenario> {};
TEST_P(ForageGoldenRun, GivesItsRecordedOutcome) {
  ExpectRecorded(GetParam(), golden::RunForageScenario(GetParam(), HERSHEY_FONT_DIR));
}
INSTANTIATE_TEST_SUITE_P(Scenarios, ForageGoldenRun, testing::ValuesIn(golden::ForageScenarios()),
                         golden::ScenarioName());

}  // namespace
