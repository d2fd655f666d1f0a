#include "platform/basic_numbers.h"

#include <cmath>
#include <limits>

namespace kesp {

int16_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // nearbyint rounds in the current rounding mode, which the program leaves
  // at its default, round to nearest with halves to even.
  const double r = std::nearbyint(value);
  if (r >= std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (r <= std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(r);
}

}  // namespace kesp
