// A frame as the user sees it: the surface's colour numbers through the
// palette, with the mouse pointer on top, as 24-bit RGB. Shared by the window
// and by the screenshots, so that both show exactly the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/display.h"

namespace kesp {

constexpr size_t kFrameBytes = size_t{kScreenWidth} * kScreenHeight * 3;

// A 6-bit palette component (0..63) as an 8-bit intensity, 255/63 rounded.
constexpr uint8_t ScaleComponent(uint8_t sixBit) {
  return static_cast<uint8_t>((sixBit * 255 + 31) / 63);
}

// The 8-bit RGB that each colour number shows as through `palette`.
using ShownRgb = std::array<std::array<uint8_t, 3>, 16>;
ShownRgb ShownColours(const PaletteTable& palette);

// Writes the frame into `rgb` (kFrameBytes: rows top first, R, G, B per pixel).
// `pixels` holds 640×480 colour numbers; only their low 4 bits are used.
void ComposeFrame(const uint8_t* pixels, const PaletteTable& palette, const PointerOverlay& pointer,
                  std::span<uint8_t> rgb);
std::vector<uint8_t> ComposeFrame(const uint8_t* pixels, const PaletteTable& palette,
                                  const PointerOverlay& pointer);

// Draws the pointer over an RGB frame: each pixel of its 16×16 shape shows as
// (shown AND screen mask) XOR cursor mask, on all bits of the shown colour.
void DrawPointer(const PointerOverlay& pointer, std::span<uint8_t> rgb);

}  // namespace kesp
