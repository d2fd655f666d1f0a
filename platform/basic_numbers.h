// Whole numbers from real ones by the one rule every part of the player uses:
// the command line's track number and the slider knob's offset both round
// this way.
#pragma once

#include <cstdint>

namespace kesp {

// The nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4),
// held within the 16-bit range; NaN gives 0.
int16_t RoundHalfEven(double value);

}  // namespace kesp
