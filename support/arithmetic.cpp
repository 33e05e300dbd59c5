/*
 * Truncates a floating-point root to get whole-number distances: differences of 1 and 2 give 2,
 * from about 2.236.
 */
#include "support/arithmetic.h"

#include <cmath>

namespace support {

void Distance(std::int32_t& d, std::int16_t a1, std::int16_t a2, std::int16_t b1, std::int16_t b2) {
  const std::int32_t da = static_cast<std::int16_t>(a1 - a2);
  const std::int32_t db = static_cast<std::int16_t>(b1 - b2);
  d = static_cast<std::int32_t>(std::sqrt(static_cast<double>(da * da + db * db)));
}

}  // namespace support
