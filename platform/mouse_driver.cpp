#include "platform/mouse_driver.h"
#include "platform/little_endian.h"

#include <algorithm>

namespace kesp {

namespace {

// The default pointer, row 0 first: '#' black, '.' white, ' ' transparent.
constexpr const char* kDefaultArrow[16] = {
    "#",
    "##",
    "#.#",
    "#..#",
    "#...#",
    "#....#",
    "#.....#",
    "#......#",
    "#.......#",
    "#....####",
    "#.#..#",
    "## #..#",
    "    #..#",
    "     ##",
    "",
    "",
};

}  // namespace

PointerShapeMasks DefaultPointerShape() {
  PointerShapeMasks m{};
  for (int r = 0; r < 16; ++r) {
    uint16_t screen = 0xFFFF, cursor = 0;
    for (int c = 0; kDefaultArrow[r][c] != '\0' && c < 16; ++c) {
      const uint16_t bit = static_cast<uint16_t>(0x8000u >> c);
      if (kDefaultArrow[r][c] == '#') {
        screen &= static_cast<uint16_t>(~bit);
      } else if (kDefaultArrow[r][c] == '.') {
        screen &= static_cast<uint16_t>(~bit);
        cursor |= bit;
      }
    }
    m.screenMask[r] = screen;
    m.cursorMask[r] = cursor;
  }
  return m;
}

void SoftMouseDriver::ResetDriver() {
  // A reset hides the pointer, centres it, forgets the presses and brings
  // back the driver's own shape.
  x_ = kScreenWidth / 2;
  y_ = kScreenHeight / 2;
  showCount_ = -1;
  pressCount_.fill(0);
  lastPressX_.fill(0);
  lastPressY_.fill(0);
  const PointerShapeMasks arrow = DefaultPointerShape();
  screenMask_ = arrow.screenMask;
  cursorMask_ = arrow.cursorMask;
  hotX_ = hotY_ = 0;
}

void SoftMouseDriver::MoveTo(int x, int y) {
  x_ = std::clamp(x, 0, kScreenWidth - 1);
  y_ = std::clamp(y, 0, kScreenHeight - 1);
}

void SoftMouseDriver::Press(int button) {
  if (button < 0 || button >= kButtons) return;
  const int bit = 1 << button;
  if (buttonsHeld_ & bit) return;  // a press without its release counts once
  buttonsHeld_ |= bit;
  ++pressCount_[button];
  lastPressX_[button] = x_;
  lastPressY_[button] = y_;
}

void SoftMouseDriver::Release(int button) {
  if (button < 0 || button >= kButtons) return;
  buttonsHeld_ &= ~(1 << button);
}

void SoftMouseDriver::Interrupt33(Int33Regs& regs, std::span<const uint8_t> memory) {
  switch (regs.ax) {
    case 0:  // reset: AX = FFFFh (installed), BX = number of buttons
      ResetDriver();
      regs.ax = 0xFFFF;
      regs.bx = kButtons;
      break;
    case 1:  // show
      if (showCount_ < 0) ++showCount_;
      break;
    case 2:  // hide
      --showCount_;
      break;
    case 3:  // position and buttons held
      regs.bx = static_cast<uint16_t>(buttonsHeld_);
      regs.cx = static_cast<uint16_t>(x_);
      regs.dx = static_cast<uint16_t>(y_);
      break;
    case 4:  // set position
      MoveTo(static_cast<int16_t>(regs.cx), static_cast<int16_t>(regs.dx));
      break;
    case 5: {  // press data of button BX; the count is cleared by the query
      const int b = regs.bx;
      if (b >= kButtons) break;
      regs.ax = static_cast<uint16_t>(buttonsHeld_);
      regs.bx = static_cast<uint16_t>(std::min(pressCount_[b], 0x7FFF));
      regs.cx = static_cast<uint16_t>(lastPressX_[b]);
      regs.dx = static_cast<uint16_t>(lastPressY_[b]);
      pressCount_[b] = 0;
      break;
    }
    case 9: {  // graphics pointer shape: BX, CX hot spot, DX the 64-byte block
      // A block shorter than the masks is not taken; the shape stays.
      if (memory.size() < 64) break;
      for (int r = 0; r < 16; ++r) {
        screenMask_[r] = LoadLe16(&memory[2 * r]);
        cursorMask_[r] =
            LoadLe16(&memory[32 + 2 * r]);
      }
      hotX_ = static_cast<int16_t>(regs.bx);
      hotY_ = static_cast<int16_t>(regs.cx);
      ++shapeLoads_;
      break;
    }
    default:  // functions the player does not use leave the registers alone
      break;
  }
}

PointerOverlay SoftMouseDriver::Pointer() const {
  PointerOverlay p;
  p.visible = installed_ && showCount_ >= 0;
  p.x = x_;
  p.y = y_;
  p.hotX = hotX_;
  p.hotY = hotY_;
  p.screenMask = screenMask_;
  p.cursorMask = cursorMask_;
  return p;
}

}  // namespace kesp
