#include "mouse/mouse.h"

namespace kesp {

namespace {

// The two shapes, row 0 first: screen (AND) masks, then cursor (XOR) masks.
constexpr uint16_t kHandMasks[32] = {
    0xF3FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE001, 0xE000, 0xE000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x8001, 0xC003,
    0x0C00, 0x1200, 0x1200, 0x1200, 0x1200, 0x13FE, 0x1249, 0x1249,
    0xF249, 0x9001, 0x9001, 0x9001, 0x8001, 0x8001, 0x4002, 0x3FFC};
constexpr uint16_t kArrowMasks[32] = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
    0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF8FF, 0xFC7F,
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7FC0, 0x7C00, 0x4600, 0x0600, 0x0300, 0x0180, 0x0080};

struct Span {
  int lo, hi;  // inclusive
};

constexpr Span kButtonColumns[] = {{50, 101},  {204, 247}, {254, 297}, {304, 347},
                                   {354, 397}, {404, 447}, {454, 497}, {506, 593}};
constexpr Span kKeypadRows[] = {{138, 150}, {160, 174}, {184, 198}};
// The hand shows from two columns left of the click areas of the last two keys.
constexpr Span kKeypadColumns[] = {{467, 480}, {487, 500}, {507, 520}, {527, 540},
                                   {547, 560}, {565, 580}, {585, 600}};

template <size_t N>
bool InAny(int v, const Span (&spans)[N]) {
  for (const Span& s : spans) {
    if (v >= s.lo && v <= s.hi) return true;
  }
  return false;
}

}  // namespace

std::array<uint8_t, 64> PointerMaskBlock(int16_t shape) {
  const uint16_t* words = shape == kPointerHand ? kHandMasks : kArrowMasks;
  std::array<uint8_t, 64> block{};
  for (int i = 0; i < 32; ++i) {
    block[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    block[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  return block;
}

int16_t PanelPointerShape(int x, int y) {
  // The bands are tried in this order; inside a band, a place outside all its
  // columns gives the arrow.
  if (y < 20) return x > 550 ? kPointerHand : kPointerArrow;
  if (y >= 221 && y <= 239) return InAny(x, kButtonColumns) ? kPointerHand : kPointerArrow;
  if (InAny(y, kKeypadRows)) return InAny(x, kKeypadColumns) ? kPointerHand : kPointerArrow;
  return kPointerArrow;
}

void Mouse::MouseCall(MouseRegs& regs) {
  if (state.MouseChecked == 0 && (driver_ == nullptr || !driver_->Installed())) {
    state.MousePresent = 0;
    state.MouseChecked = 1;
  }
  if (state.MousePresent == 0 && state.MouseChecked == 1) return;

  // The request works on its own copy of the words, so that a request made by
  // the clock update in between cannot change it.
  Int33Regs r{static_cast<uint16_t>(regs.ax), static_cast<uint16_t>(regs.bx),
              static_cast<uint16_t>(regs.cx), static_cast<uint16_t>(regs.dx)};
  std::span<const uint8_t> memory;
  if (r.ax == static_cast<uint16_t>(kMouseSetShape) &&
      r.dx == static_cast<uint16_t>(kMaskBlockAddress)) {
    memory = state.maskBlock;
  }
  driver_->Interrupt33(r, memory);
  regs.ax = static_cast<int16_t>(r.ax);
  regs.bx = static_cast<int16_t>(r.bx);
  regs.cx = static_cast<int16_t>(r.cx);
  regs.dx = static_cast<int16_t>(r.dx);

  if (state.MouseChecked == 0) {
    if (regs.ax != 0) state.MousePresent = 1;
    state.MouseChecked = 1;
  }
}

void Mouse::PollMouse(int16_t& clicked, int16_t& clickX, int16_t& clickY) {
  MouseRegs pos{kMouseGetPosition, 0, 0, 0};
  MouseCall(pos);
  const int16_t shape = PanelPointerShape(pos.cx, pos.dx);
  SetPointerShape(shape);
  MouseRegs press{kMousePressData, 0, clickX, clickY};
  MouseCall(press);
  clickX = press.cx;
  clickY = press.dx;
  clicked = static_cast<int16_t>(press.bx & 1);
}

void Mouse::SetPointerShape(const int16_t& shape) {
  if (shape == state.PointerShape) return;
  const int16_t wanted = shape;  // the caller's word may be changed by what follows
  state.maskBlock = PointerMaskBlock(wanted);
  MouseRegs regs{kMouseSetShape, kPointerHotX, kPointerHotY, kMaskBlockAddress};
  MouseCall(regs);
  state.PointerShape = wanted;
}

void Mouse::HidePointer() {
  MouseRegs regs{kMouseHide, 0, 0, 0};
  MouseCall(regs);
}

void Mouse::ShowPointer() {
  MouseRegs regs{kMouseShow, 0, 0, 0};
  MouseCall(regs);
}

}  // namespace kesp
