// The progress line of a long headless run.
#include "run/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using run::ProgressLine;
using namespace std::chrono_literals;

TEST(ProgressLine, TextTellsStepsRateTimeLeftAndCounts) {
  const struct {
    long long done;
    double rate;
    const char* counts;
    const char* text;
  } cases[] = {
      {1200, 5300, "bugs 1", "tick 1200 of 20000 (5300/s, 4 s left): bugs 1"},
      {19999, 5300, "", "tick 19999 of 20000 (5300/s, 1 s left)"},
      {20000, 5300, "", "tick 20000 of 20000 (5300/s, 0 s left)"},
      {5, 0, "bugs 0", "tick 5 of 20000: bugs 0"},  // no pace yet: no rate, no time
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgressLine::Text("tick", c.done, 20000, c.rate, c.counts), c.text) << c.done;
}

// What the line wrote, as a terminal would get it.
std::string Written(std::FILE* out) {
  std::fflush(out);
  std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  text.resize(std::fread(text.data(), 1, text.size(), out));
  return text;
}

TEST(ProgressLine, RewritesInPlaceAtMostEveryIntervalAndBlanksAtTheEnd) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const auto start = ProgressLine::Clock::now();
  ProgressLine line("pass", 100, out, start);
  int asked = 0;
  line.SetCounts([&] { return asked++ == 0 ? std::string("population 3000") : std::string(); });
  line.Look(1, start + 10ms);  // too soon after the start
  EXPECT_EQ(Written(out), "");
  EXPECT_EQ(asked, 0);  // nor are the counts asked for
  line.Look(50, start + 10s);
  line.Look(60, start + 10s + 100ms);  // too soon after the last
  line.Look(90, start + 20s);          // shorter: blanks cover the rest of the longer line
  line.End();
  const std::string first = "pass 50 of 100 (5/s, 10 s left): population 3000";
  const std::string second = "pass 90 of 100 (5/s, 3 s left)";
  // The end blanks what the latest text covers; the blanks before cover the rest.
  EXPECT_EQ(Written(out), "\r" + first + "\r" + second +
                              std::string(first.size() - second.size(), ' ') + "\r" +
                              std::string(second.size(), ' ') + "\r");
  EXPECT_EQ(asked, 2);
  std::fclose(out);
}

TEST(ProgressLine, ALineNeverShownLeavesNothingToBlank) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ProgressLine line("tick", 10, out);
  for (long long t = 1; t <= 10; ++t) line.Step(t);  // far quicker than the interval
  line.End();
  EXPECT_EQ(Written(out), "");
  std::fclose(out);
}

// A run resumed at step 9000 of 10000 counts its rate from there, and is looked at again soon
// after its first step (a stride worked out from all 9000 steps would skip the rest of it).
TEST(ProgressLine, AResumedRunCountsFromWhereItWentOn) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const auto start = ProgressLine::Clock::now();
  ProgressLine line("tick", 10000, out, start);
  line.StartFrom(9000);
  line.Look(9001, start + 1ms);
  line.Look(9500, start + 5s);
  EXPECT_EQ(Written(out), "\rtick 9500 of 10000 (100/s, 5 s left)");
  std::fclose(out);
}

}  // namespace
