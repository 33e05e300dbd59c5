#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using platform::Random;

TEST(Random, SameSeedSameSequenceOtherSeedOther) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const int x = a.Next(1000);
    EXPECT_EQ(x, b.Next(1000));
    differs |= x != c.Next(1000);
  }
  EXPECT_TRUE(differs);
}

TEST(Random, DrawsStayInRangeWithNTakenAsUnsigned16Bit) {
  Random r(7);
  EXPECT_EQ(r.Next(0), 0);
  EXPECT_EQ(r.Next(65536), 0);  // 65536 is 0 in 16 bits
  for (int i = 0; i < 10000; ++i) {
    EXPECT_EQ(r.Next(1), 0);
    const int v = r.Next(10);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10);
    const int w = r.Next(-1);  // 65535
    ASSERT_GE(w, 0);
    ASSERT_LT(w, 65535);
    const double d = r.NextReal();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
}

// Pearson's chi-square over 1000 bins: a biased or broken reduction (a modulo on a short range,
// a stuck bit) lands far above the bound; 1.2 x the degrees of freedom is rare for a sound one.
TEST(Random, Random1000IsUniform) {
  Random r(2024);
  std::array<int, 1000> bins{};
  const int draws = 1'000'000;
  for (int i = 0; i < draws; ++i) ++bins[r.Next(1000)];
  double chi2 = 0;
  for (int count : bins) chi2 += (count - 1000.0) * (count - 1000.0) / 1000.0;
  EXPECT_LT(chi2, 1.2 * 999);
  std::array<int, 10> reals{};
  for (int i = 0; i < 100000; ++i) ++reals[static_cast<int>(r.NextReal() * 10)];
  for (int count : reals) EXPECT_NEAR(count, 10000, 500);
}

struct FixedScript : platform::RandomScript {
  int NextInt(std::uint16_t n) override { return n - 1; }
  double NextReal() override { return 0.25; }
};

TEST(Random, AScriptAnswersEveryDrawUntilCleared) {
  Random r(1);
  FixedScript script;
  r.UseScript(&script);
  EXPECT_EQ(r.Next(40), 39);
  EXPECT_EQ(r.Next(-1), 65534);
  EXPECT_EQ(r.NextReal(), 0.25);
  r.UseScript(nullptr);
  EXPECT_NE(r.NextReal(), 0.25);
}

}  // namespace
