// The golden runs of this program, in process.
#include <gtest/gtest.h>

#include "common/golden_colony.h"

namespace {

#ifdef GOLDEN_COLONYFIX
constexpr golden::Program kProgram = golden::Program::kColonyfix;
#else
constexpr golden::Program kProgram = golden::Program::kColony;
#endif

// Picks this program's rows from the scenario table shared by both programs; GOLDEN_COLONYFIX
// decides at compile time which rows those are.
std::vector<golden::ColonyScenario> OfThisProgram() {
  std::vector<golden::ColonyScenario> out;
  for (const auto& s : golden::ColonyScenarios())
    if (s.program == kProgram) out.push_back(s);
  return out;
}

class GoldenRun : public testing::TestWithParam<golden::ColonyScenario> {};

TEST_P(GoldenRun, GivesItsRecordedOutcome) {
  const golden::ColonyScenario& s = GetParam();
  const golden::ColonyOutcome got = golden::RunColonyScenario(s, GOLDEN_DRIVE_C);
  // On a mismatch the message prints the outcome in the shape of a table row, ready to replace the
  // recorded one.
  EXPECT_EQ(got, s.expected) << s.name << ": re-record only a change that is meant, as\n"
                             << "      {\"" << s.name << "\", ..., " << got << "},";
}

// The scenario name becomes part of the test's name, so gtest needs it unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, GoldenRun, testing::ValuesIn(OfThisProgram()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
