/*
 * Feeds argument lists to ParseCommandLine and checks the options or the error that come back.
 * Parse supplies the program name, so the tests list just the arguments after it. A good line
 * leaves error empty, and a bad one leaves a text there that names the offending argument.
 */
#include "platform/cli.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

platform::CommandLine Parse(std::vector<const char*> args) {
  // argv[0] is the program's name, so the arguments under test have to begin at index 1.
  args.insert(args.begin(), "prog");
  return platform::ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, NoArgumentsMeansTheProgramsOwnBehaviour) {
  const auto r = Parse({});
  EXPECT_TRUE(r.error.empty());
  EXPECT_FALSE(r.options.headless);
  EXPECT_FALSE(r.options.seed);
  EXPECT_FALSE(r.options.ticks);
  EXPECT_TRUE(r.options.snapshot.empty());
}

TEST(CommandLine, AllFlagsInBothSpellings) {
  const auto r = Parse({"--headless", "--seed", "18446744073709551615", "--ticks=20000",
                        "--snapshot", "out.png", "--version"});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.options.headless);
  // 2^64 - 1, the largest unsigned 64-bit value: a seed parsed as signed or through a double would
  // not survive.
  EXPECT_EQ(*r.options.seed, 18446744073709551615ull);
  EXPECT_EQ(*r.options.ticks, 20000);
  EXPECT_EQ(r.options.snapshot, "out.png");
  EXPECT_TRUE(r.options.version);
  EXPECT_TRUE(Parse({"--help"}).options.help);
}

TEST(CommandLine, BadLinesNameTheFlag) {
  // The rows cover an unknown flag, missing, empty, negative, non-numeric and zero values, a value
  // on a switch that takes none, and a stray word.
  const struct {
    std::vector<const char*> args;
    const char* names;
  } cases[] = {
      {{"--bogus"}, "--bogus"},           {{"--seed"}, "--seed"},
      {{"--seed", "-1"}, "--seed"},       {{"--seed", "12x"}, "--seed"},
      {{"--ticks", "0"}, "--ticks"},      {{"--ticks", "ten"}, "--ticks"},
      {{"--ticks="}, "--ticks"},          {{"--snapshot="}, "--snapshot"},
      {{"--headless=yes"}, "--headless"}, {{"plain"}, "plain"},
  };
  for (const auto& c : cases) {
    const auto r = Parse(c.args);
    EXPECT_NE(r.error.find(c.names), std::string::npos) << c.names << ": " << r.error;
  }
}

TEST(CommandLine, UsageNamesEveryFlagAndWhatTicksCounts) {
  const std::string u = platform::Usage("forage", "passes");
  for (const char* flag :
       {"--headless", "--seed", "--ticks", "--snapshot", "--help", "--version", "passes"})
    EXPECT_NE(u.find(flag), std::string::npos) << flag;
}

}  // namespace
