/*
 * Steps and reseeds a 24-bit state held in the caller's RandomState.
 */
#include "platform/random.h"

#include <bit>

namespace kesp {

float RandomFraction(RandomState& r) {
  r.state = (r.state * 214013u + 2531011u) & 0xFFFFFFu;
  // A float holds 24 bits exactly, so even state FFFFFF stays below 1 instead of rounding up.
  return static_cast<float>(r.state) / 16777216.0f;
}

void SeedRandom(RandomState& r, double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const uint32_t top = static_cast<uint32_t>(bits >> 48) & 0xFFFFu;   // bytes 6-7
  const uint32_t next = static_cast<uint32_t>(bits >> 32) & 0xFFFFu;  // bytes 4-5
  r.state = ((top ^ next) << 8) | (r.state & 0xFFu);
}

}  // namespace kesp
