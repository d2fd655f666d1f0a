// The display service: shows the finished 640×480 frame. The surface itself
// (panel/) knows nothing of windows; the display only presents what it is given.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kesp {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Palette entries as 6-bit components (0..63), red, green, blue.
using PaletteTable = std::array<std::array<uint8_t, 3>, 16>;

// The mouse pointer as the mouse driver shows it: drawn over the presented
// frame only, never into the surface. Masks as loaded by INT 33h function 9:
// row r of the 16×16 shape, bit 15 the leftmost pixel; a pixel shows as
// (screen AND screenMask) XOR cursorMask, where AND/XOR work on the colour the
// pixel shows as (0 black, all ones white).
struct PointerOverlay {
  bool visible = false;
  int x = 0, y = 0;          // pointer position in panel pixels
  int hotX = 0, hotY = 0;    // hot spot within the 16×16 shape
  std::array<uint16_t, 16> screenMask{};
  std::array<uint16_t, 16> cursorMask{};
};

class Display {
 public:
  virtual ~Display() = default;

  // Switches to the 640×480 graphics display (SetMode(12)). False when no
  // display can be had; the caller then says "You must use a VGA color monitor."
  [[nodiscard]] virtual bool Open() = 0;

  // Back to the text screen: the graphics display goes away.
  virtual void Close() = 0;

  // Screen blanking: while disabled nothing new is shown.
  virtual void SetEnabled(bool enabled) = 0;

  // Offers a finished frame: `pixels` holds 640×480 colour numbers, row by
  // row. The display shows it (through `palette`, with the pointer on top)
  // only if it differs from what is showing, at most once per refresh.
  virtual void Present(const uint8_t* pixels, const PaletteTable& palette,
                       const PointerOverlay& pointer) = 0;

  // The window's title (UTF-8, no control characters), as the desktop's
  // window list and task bar show it. Kept for a window not yet open. A
  // display without windows has nothing to title.
  virtual void SetTitle(const std::string& title) { (void)title; }
};

}  // namespace kesp
