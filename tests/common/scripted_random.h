// A random script for tests: each draw is taken from a queue the test fills in advance, and a
// draw the test did not plan for is a failure.
#pragma once

#include <gtest/gtest.h>

#include <deque>

#include "platform/random.h"

namespace testing_support {

class ScriptedRandom : public platform::RandomScript {
 public:
  ScriptedRandom& Ints(std::initializer_list<int> values) {
    ints_.insert(ints_.end(), values);
    return *this;
  }
  ScriptedRandom& Reals(std::initializer_list<double> values) {
    reals_.insert(reals_.end(), values);
    return *this;
  }
  int NextInt(std::uint16_t n) override {
    last_bounds_.push_back(n);
    if (ints_.empty()) {
      ADD_FAILURE() << "unplanned integer draw with n = " << n;
      return 0;
    }
    const int v = ints_.front();
    ints_.pop_front();
    EXPECT_TRUE(n == 0 ? v == 0 : (v >= 0 && v < n)) << "scripted " << v << " for n = " << n;
    return v;
  }
  double NextReal() override {
    if (reals_.empty()) {
      ADD_FAILURE() << "unplanned real draw";
      return 0.0;
    }
    const double v = reals_.front();
    reals_.pop_front();
    return v;
  }
  bool Exhausted() const { return ints_.empty() && reals_.empty(); }
  // The n of every integer draw so far, in order.
  const std::vector<int>& Bounds() const { return last_bounds_; }

 private:
  std::deque<int> ints_;
  std::deque<double> reals_;
  std::vector<int> last_bounds_;
};

}  // namespace testing_support
