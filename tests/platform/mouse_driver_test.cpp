#include <gtest/gtest.h>

#include <array>

#include "platform/mouse_driver.h"

namespace kesp {
namespace {

Int33Regs Call(SoftMouseDriver& d, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
               uint16_t dx = 0, std::span<const uint8_t> memory = {}) {
  Int33Regs r{ax, bx, cx, dx};
  d.Interrupt33(r, memory);
  return r;
}

TEST(SoftMouseDriver, ResetAnswersAndHidesAndCentres) {
  SoftMouseDriver d(true);
  d.MoveTo(10, 10);
  d.Press(0);
  const Int33Regs r = Call(d, 0);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(d.x(), 320);
  EXPECT_EQ(d.y(), 240);
  EXPECT_FALSE(d.Pointer().visible);
  EXPECT_EQ(Call(d, 5).bx, 0);  // presses forgotten
}

TEST(SoftMouseDriver, ShowHideCountNests) {
  SoftMouseDriver d(true);
  EXPECT_FALSE(d.Pointer().visible);  // hidden until the first show
  Call(d, 1);
  EXPECT_TRUE(d.Pointer().visible);
  Call(d, 1);  // a show beyond visible does not bank
  Call(d, 2);
  Call(d, 2);  // nested: the clock's hide inside a drawing's hide
  Call(d, 1);
  EXPECT_FALSE(d.Pointer().visible);
  Call(d, 1);
  EXPECT_TRUE(d.Pointer().visible);
  EXPECT_EQ(Call(d, 2).ax, 2);  // hide gives no result: AX comes back unchanged
}

TEST(SoftMouseDriver, PositionIsClippedAndReported) {
  SoftMouseDriver d(true);
  Call(d, 4, 0, 330, 260);
  Int33Regs r = Call(d, 3);
  EXPECT_EQ(r.cx, 330);
  EXPECT_EQ(r.dx, 260);
  d.MoveTo(-5, 900);
  r = Call(d, 3);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 479);
  Call(d, 4, 0, static_cast<uint16_t>(-20), 700);
  EXPECT_EQ(d.x(), 0);
  EXPECT_EQ(d.y(), 479);
}

TEST(SoftMouseDriver, PressDataCountsSinceTheLastQueryAndKeepsTheLastPress) {
  SoftMouseDriver d(true);
  d.MoveTo(100, 230);
  d.Press(0);
  d.MoveTo(400, 400);  // released elsewhere
  d.Release(0);
  d.Press(1);  // the right button counts apart
  Int33Regs r = Call(d, 5, 0);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 100);
  EXPECT_EQ(r.dx, 230);
  EXPECT_EQ(r.ax, 2);  // buttons held: the right one
  r = Call(d, 5, 0, 7, 7);
  EXPECT_EQ(r.bx, 0);
  EXPECT_EQ(r.cx, 100);  // the old press is still the last one
  EXPECT_EQ(Call(d, 5, 1).bx, 1);
  const Int33Regs untouched = Call(d, 5, 2, 11, 12);  // no third button
  EXPECT_EQ(untouched.bx, 2);
  EXPECT_EQ(untouched.cx, 11);
}

TEST(SoftMouseDriver, ShapeFromTheMaskBlockWithItsHotSpot) {
  SoftMouseDriver d(true);
  const PointerShapeMasks dflt = DefaultPointerShape();
  EXPECT_EQ(d.Pointer().screenMask, dflt.screenMask);
  EXPECT_EQ(d.Pointer().hotX, 0);

  std::array<uint8_t, 64> block{};
  for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i);
  Call(d, 9, 5, 0, 0x200, block);
  const PointerOverlay p = d.Pointer();
  EXPECT_EQ(p.hotX, 5);
  EXPECT_EQ(p.hotY, 0);
  EXPECT_EQ(p.screenMask[0], 0x0100);   // low byte first
  EXPECT_EQ(p.screenMask[15], 0x1F1E);
  EXPECT_EQ(p.cursorMask[0], 0x2120);
  EXPECT_EQ(d.shapeLoads(), 1);

  // A block that is too short is not taken.
  Call(d, 9, 1, 1, 0x200, std::span<const uint8_t>(block.data(), 63));
  EXPECT_EQ(d.Pointer().hotX, 5);
  EXPECT_EQ(d.shapeLoads(), 1);
}

TEST(SoftMouseDriver, DefaultArrowIsOpaqueAtItsTipAndClearOutside) {
  const PointerShapeMasks m = DefaultPointerShape();
  EXPECT_EQ(m.screenMask[0] & 0x8000, 0);  // the tip is drawn
  EXPECT_EQ(m.cursorMask[0] & 0x8000, 0);  // in black
  EXPECT_EQ(m.screenMask[15], 0xFFFF);     // the last row leaves the screen alone
  EXPECT_EQ(m.cursorMask[15], 0);
}

TEST(SoftMouseDriver, AbsentDriverShowsNoPointer) {
  SoftMouseDriver d(false);
  EXPECT_FALSE(d.Installed());
  Call(d, 1);
  EXPECT_FALSE(d.Pointer().visible);
}

}  // namespace
}  // namespace kesp
