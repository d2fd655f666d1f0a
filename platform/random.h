// The random generator of the player: a 24-bit linear congruential state.
#pragma once

#include <cstdint>

namespace kesp {

struct RandomState {
  uint32_t state = 0x50000;  // the state at program start
};

// Advances the state (× 214013 + 2531011, modulo 2^24) and returns it as a
// fraction in [0, 1).
float RandomFraction(RandomState& r);

// Seeds from `value`: bits 8-23 of the state become the exclusive-or of the
// double's two most significant 16-bit words; bits 0-7 stay.
void SeedRandom(RandomState& r, double value);

}  // namespace kesp
