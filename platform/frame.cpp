/*
 * Turns colour numbers into RGB bytes. ComposeFrame has ShownColours scale the 16 palette entries
 * once, looks up each pixel there, and calls DrawPointer last, because the masks act on the
 * colours already beneath the pointer. A buffer shorter than kFrameBytes is left untouched.
 */
#include "platform/frame.h"

#include <array>

namespace kesp {

void DrawPointer(const PointerOverlay& pointer, std::span<uint8_t> rgb) {
  if (!pointer.visible || rgb.size() < kFrameBytes) return;
  // May be negative near an edge: x 2 with hotX 5 gives -3, and columns 0 to 2 are skipped below.
  const int left = pointer.x - pointer.hotX, top = pointer.y - pointer.hotY;
  for (int r = 0; r < 16; ++r) {
    const int y = top + r;
    if (y < 0 || y >= kScreenHeight) continue;
    for (int c = 0; c < 16; ++c) {
      const int x = left + c;
      if (x < 0 || x >= kScreenWidth) continue;
      const uint16_t bit = static_cast<uint16_t>(0x8000 >> c);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kScreenWidth + x) * 3];
      const bool keep = (pointer.screenMask[r] & bit) != 0;
      const bool invert = (pointer.cursorMask[r] & bit) != 0;
      // Neither bit gives black, cursor alone white, screen alone leaves the colour, both invert
      // it: 0x55 becomes 0xAA.
      for (int k = 0; k < 3; ++k) {
        uint8_t v = keep ? p[k] : 0;
        p[k] = invert ? static_cast<uint8_t>(v ^ 0xFF) : v;
      }
    }
  }
}

ShownRgb ShownColours(const PaletteTable& palette) {
  ShownRgb shown;
  for (size_t i = 0; i < 16; ++i) {
    for (size_t k = 0; k < 3; ++k) shown[i][k] = ScaleComponent(palette[i][k] & 63);
  }
  return shown;
}

void ComposeFrame(const uint8_t* pixels, const PaletteTable& palette, const PointerOverlay& pointer,
                  std::span<uint8_t> rgb) {
  if (rgb.size() < kFrameBytes) return;
  const ShownRgb shown = ShownColours(palette);
  uint8_t* out = rgb.data();
  const size_t count = size_t{kScreenWidth} * kScreenHeight;
  for (size_t i = 0; i < count; ++i) {
    // The mask keeps the index within the 16 entries.
    const auto& c = shown[pixels[i] & 15];
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    out += 3;
  }
  DrawPointer(pointer, rgb);
}

std::vector<uint8_t> ComposeFrame(const uint8_t* pixels, const PaletteTable& palette,
                                  const PointerOverlay& pointer) {
  std::vector<uint8_t> rgb(kFrameBytes);
  ComposeFrame(pixels, palette, pointer, rgb);
  return rgb;
}

}  // namespace kesp
