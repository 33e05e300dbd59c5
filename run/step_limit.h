// The --ticks rule: a run that is asked for N steps ends as if Enter were typed after step N.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/backend.h"

namespace run {

class StepLimit {
 public:
  StepLimit() = default;
  explicit StepLimit(std::optional<std::int64_t> limit) : limit_(limit) {}

  // Counts one step in `counter`; the step that reaches the limit presses Enter on `backend`,
  // and so does the last step a count holds, with or without a limit.
  void Count(long long& counter, platform::Backend& backend) const {
    if (counter == INT64_MAX) return;
    if (++counter == limit_.value_or(INT64_MAX)) backend.PressKeys("\n");
  }
  std::optional<std::int64_t> Limit() const { return limit_; }

 private:
  std::optional<std::int64_t> limit_;
};

}  // namespace run
