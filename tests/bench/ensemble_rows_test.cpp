/*
 * Feeds ensemble output as text to bench::EnsembleRowsComplete and expects a yes only for a header
 * followed by one row per run, seeds rising by one from the first; a refusal must leave its reason
 * in `why`.
 */
#include "ensemble_rows.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// An ensemble's standard output as a file gets it: provenance comments, the header, the rows
// and the closing comments.
constexpr const char* kThreeRuns =
    "# program colonyfix 1.0.0\n"
    "# ticks_requested 50\n"
    "seed,ticks,bugs\n"
    "1,50,0\n"
    "2,50,0\n"
    "3,50,0\n"
    "# end ticks\n"
    "# runs_ended 3\n";

bool Check(const std::string& text, long long runs, long long first_seed, std::string& why) {
  std::istringstream in(text);
  return bench::EnsembleRowsComplete(in, runs, first_seed, why);
}

TEST(EnsembleRows, AcceptsEveryRowAmongTheComments) {
  std::string why;
  EXPECT_TRUE(Check(kThreeRuns, 3, 1, why)) << why;
  // Seeds 5 and 6 fit two runs from seed 5, carriage returns notwithstanding.
  EXPECT_TRUE(Check("seed,ticks\r\n5,9\r\n6,9\r\n", 2, 5, why)) << why;
}

TEST(EnsembleRows, RefusesWhatIsNotTheWholeEnsemble) {
  const struct {
    const char* name;
    std::string text;
    // With 0 the row count already fits, so the missing header must cause the refusal.
    long long runs;
  } cases[] = {
      {"a row missing", kThreeRuns, 4},
      {"a row too many", kThreeRuns, 2},
      {"no header", "1,50,0\n2,50,0\n", 2},
      {"nothing at all", "", 0},
      {"comments only", "# program colonyfix\n# runs_ended 0\n", 0},
      {"seeds out of order", "seed,ticks\n2,50\n1,50\n", 2},
      {"a seed twice", "seed,ticks\n1,50\n1,50\n", 2},
      {"a seed that only starts like the next", "seed,ticks\n1,50\n20,50\n", 2},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(Check(c.text, c.runs, 1, why)) << c.name;
    // `why` starts empty for each case, so an earlier reason cannot satisfy this.
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

}  // namespace
