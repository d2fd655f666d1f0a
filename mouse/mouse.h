// Mouse access: the player's only road to the mouse driver, and the pointer
// shapes. Without a driver every request does nothing and no click is ever
// reported.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/mouse_driver.h"

namespace kesp {

// The four registers of a mouse request, AX, BX, CX, DX in this order.
struct MouseRegs {
  int16_t ax = 0;
  int16_t bx = 0;
  int16_t cx = 0;
  int16_t dx = 0;
};

// The mouse driver functions the player uses.
constexpr int16_t kMouseReset = 0;
constexpr int16_t kMouseShow = 1;
constexpr int16_t kMouseHide = 2;
constexpr int16_t kMouseGetPosition = 3;
constexpr int16_t kMouseSetPosition = 4;
constexpr int16_t kMousePressData = 5;
constexpr int16_t kMouseSetShape = 9;

// Pointer shapes as loaded by SetPointerShape.
constexpr int16_t kPointerArrow = 0;
constexpr int16_t kPointerHand = 1;

// Where the 64-byte mask block lies in the player's data segment: the DX of a
// function-9 request names it.
constexpr int16_t kMaskBlockAddress = 0x0200;

// The hot spot both shapes are loaded with: the finger tip of the hand.
constexpr int16_t kPointerHotX = 5;
constexpr int16_t kPointerHotY = 0;

struct MouseState {
  int16_t MouseChecked = 0;  // 1 once the first request has decided on the driver
  int16_t MousePresent = 0;  // 1 when that request found a driver
  int16_t PointerShape = 0;  // the shape loaded last: 0 arrow, 1 hand
  std::array<uint8_t, 64> maskBlock{};  // the block function 9 is handed
};

// The 64-byte mask block of shape 0 (arrow) or 1 (hand): 16 screen-mask words
// then 16 cursor-mask words, each low byte first.
std::array<uint8_t, 64> PointerMaskBlock(int16_t shape);

// The pointer shape the main panel wants at (x, y): the hand over its controls
// and the clock, else the arrow.
int16_t PanelPointerShape(int x, int y);

class Mouse {
 public:
  // `driver` is the host's mouse driver; null when the host has none.
  explicit Mouse(MouseDriver* driver) : driver_(driver) {}

  // One request to the driver. The first request of the run decides whether a
  // driver is there (the host's test for a mouse, then a non-zero AX back);
  // without one, this and every later request leave `regs` as they came.
  void MouseCall(MouseRegs& regs);

  // Reads the pointer, sets the shape for where it is, and reports whether
  // the left button was pressed an odd number of times since the last query,
  // with the place of the last press (written even when there was no click).
  void PollMouse(int16_t& clicked, int16_t& clickX, int16_t& clickY);

  // Loads shape 0 or 1 into the driver unless it is the one loaded last.
  void SetPointerShape(const int16_t& shape);

  // Hides and shows the pointer around a drawing; the requests nest.
  void HidePointer();
  void ShowPointer();

  MouseState state;

 private:
  MouseDriver* driver_;
};

// One hide request when made and the matching show when it goes out of scope:
// the bracket around a drawing made while the pointer may be on screen. The
// brackets nest, so one may stand inside another or inside the clock's own.
class PointerHidden {
 public:
  explicit PointerHidden(Mouse& mouse) : mouse_(mouse) { mouse_.HidePointer(); }
  ~PointerHidden() { mouse_.ShowPointer(); }
  PointerHidden(const PointerHidden&) = delete;
  PointerHidden& operator=(const PointerHidden&) = delete;

 private:
  Mouse& mouse_;
};

}  // namespace kesp
