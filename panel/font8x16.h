// The 8×16 character cells of code page 437, as the PC's display font shows
// them; generated from GNU Unifont by tools/gen_font8x16.py.
#pragma once

#include <array>
#include <cstdint>

namespace kesp {

// kFont8x16[c][row]: row 0 is the top of the cell; bit 7 is the leftmost pixel.
extern const std::array<std::array<uint8_t, 16>, 256> kFont8x16;

}  // namespace kesp
