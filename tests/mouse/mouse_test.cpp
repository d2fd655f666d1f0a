/*
 * Checks the mouse layer against a scripted INT 33h driver. The first request made through a Mouse
 * settles whether a driver is present, and that answer governs the later calls and polls, which is
 * why the fixture sends a reset before it polls. The tests then follow presses, pointer shapes and
 * the show and hide count from the Mouse methods to the requests and overlay the driver records.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mouse/mouse.h"
#include "platform/script/scripted_mouse.h"

namespace kesp {
namespace {

// A driver that is installed but answers AX = 0 to everything, and counts.
class ZeroAxDriver : public MouseDriver {
 public:
  bool Installed() override { return true; }
  void Interrupt33(Int33Regs& regs, std::span<const uint8_t>) override {
    ++calls;
    regs.ax = 0;
  }
  PointerOverlay Pointer() const override { return {}; }
  int calls = 0;
};

// The registers start with distinct nonzero values so that a stray write would show. A poll
// without a driver sets clicked to 0 and leaves x and y as they were, even with a click waiting in
// the scripted mouse.
TEST(MouseCall, WithoutADriverNothingIsCalledAndTheWordsStay) {
  ScriptedMouse absent(false);
  Mouse viaAbsent(&absent);
  Mouse viaNone(nullptr);
  for (Mouse* m : {&viaAbsent, &viaNone}) {
    for (int16_t fn : {kMouseHide, kMouseReset, kMouseShow, kMouseGetPosition, kMousePressData}) {
      MouseRegs r{fn, 11, 22, 33};
      m->MouseCall(r);
      EXPECT_EQ(r.ax, fn);
      EXPECT_EQ(r.bx, 11);
      EXPECT_EQ(r.cx, 22);
      EXPECT_EQ(r.dx, 33);
    }
    EXPECT_EQ(m->state.MouseChecked, 1);
    EXPECT_EQ(m->state.MousePresent, 0);
    int16_t clicked = 5, x = 44, y = 55;
    absent.Click(100, 230);
    m->PollMouse(clicked, x, y);
    EXPECT_EQ(clicked, 0);
    EXPECT_EQ(x, 44);
    EXPECT_EQ(y, 55);
  }
  EXPECT_TRUE(absent.requests().empty());
}

// A nonzero AX after the first request means present. The count of 4 shows that the layer passes
// on exactly the requests made here and adds none of its own for the detection.
TEST(MouseCall, TheFirstHideDecidesAndEveryLaterRequestReachesTheDriver) {
  ScriptedMouse driver(true);
  Mouse mouse(&driver);
  MouseRegs hide{kMouseHide, 0, 0, 0};
  mouse.MouseCall(hide);
  EXPECT_EQ(hide.ax, 2);
  EXPECT_EQ(mouse.state.MousePresent, 1);
  MouseRegs reset{kMouseReset, 0, 0, 0};
  mouse.MouseCall(reset);
  EXPECT_EQ(reset.ax, -1);
  MouseRegs place{kMouseSetPosition, 0, 330, 260};
  mouse.MouseCall(place);
  MouseRegs pos{kMouseGetPosition, 0, 0, 0};
  mouse.MouseCall(pos);
  EXPECT_EQ(pos.cx, 330);
  EXPECT_EQ(pos.dx, 260);
  EXPECT_EQ(driver.requests().size(), 4u);
}

// The driver says it is installed, yet its first answer of AX = 0 overrides that. The reset
// afterwards is not passed on, so the count stays at 1 and the 0 in reset.ax is the untouched
// function number, not an answer.
TEST(MouseCall, AFirstAnswerOfZeroMakesTheDriverAbsentForTheRun) {
  ZeroAxDriver driver;
  Mouse mouse(&driver);
  MouseRegs r{kMouseHide, 0, 0, 0};
  mouse.MouseCall(r);
  EXPECT_EQ(driver.calls, 1);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(mouse.state.MousePresent, 0);
  MouseRegs reset{kMouseReset, 0, 0, 0};
  mouse.MouseCall(reset);
  EXPECT_EQ(driver.calls, 1);
  EXPECT_EQ(reset.ax, 0);
}

// Points come in neighbours on both sides of an edge, which pins the limits as inclusive: the
// clock strip begins at x = 551 and ends at y = 19, the button row spans y = 221 to 239, and the
// keypad rows are 138 to 150, 160 to 174 and 184 to 198.
TEST(PanelPointerShape, HotAreaBoundaries) {
  struct Case {
    int x, y;
    int16_t shape;
  } cases[] = {
      // clock strip
      {550, 10, kPointerArrow}, {551, 10, kPointerHand}, {639, 0, kPointerHand},
      {551, 19, kPointerHand}, {551, 20, kPointerArrow},
      // button row: Power, the edges of the buttons and the slider
      {101, 230, kPointerHand}, {102, 230, kPointerArrow}, {50, 221, kPointerHand},
      {49, 230, kPointerArrow}, {50, 220, kPointerArrow}, {50, 239, kPointerHand},
      {50, 240, kPointerArrow}, {203, 230, kPointerArrow}, {204, 230, kPointerHand},
      {247, 230, kPointerHand}, {248, 230, kPointerArrow}, {497, 230, kPointerHand},
      {498, 230, kPointerArrow}, {506, 230, kPointerHand}, {593, 230, kPointerHand},
      {594, 230, kPointerArrow},
      // keypad rows and columns
      {467, 138, kPointerHand}, {466, 138, kPointerArrow}, {480, 150, kPointerHand},
      {481, 150, kPointerArrow}, {467, 151, kPointerArrow}, {467, 159, kPointerArrow},
      {467, 160, kPointerHand}, {467, 174, kPointerHand}, {467, 175, kPointerArrow},
      {467, 184, kPointerHand}, {467, 198, kPointerHand}, {467, 199, kPointerArrow},
      {565, 145, kPointerHand}, {566, 145, kPointerHand}, {564, 145, kPointerArrow},
      {585, 190, kPointerHand}, {600, 190, kPointerHand}, {601, 190, kPointerArrow},
      // elsewhere
      {320, 240, kPointerArrow}, {0, 0, kPointerArrow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PanelPointerShape(c.x, c.y), c.shape) << "(" << c.x << ", " << c.y << ")";
  }
}

// The driver stands before the mouse that takes its address. clicked, x and y live across polls,
// so a test can see which of them a poll leaves alone.
struct PollFixture : ::testing::Test {
  ScriptedMouse driver{true};
  Mouse mouse{&driver};
  int16_t clicked = 0, x = 0, y = 0;

  void SetUp() override {
    MouseRegs reset{kMouseReset, 0, 0, 0};
    mouse.MouseCall(reset);
  }
  int ShapeRequests() const {
    // Function 9 of INT 33h loads a graphics pointer shape, so this counts the loads.
    int n = 0;
    for (const Int33Regs& r : driver.requests()) n += r.ax == 9;
    return n;
  }
};

// An odd number of presses between two polls counts as a click and an even number as none. The
// cases share one driver, which also shows that a poll uses up the count: a press carried over
// from the second case would make the third 3 presses and report 1.
TEST_F(PollFixture, PressesCountedBetweenPolls) {
  struct Case {
    int presses;
    int16_t clicked;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
  for (const Case& c : cases) {
    for (int i = 0; i < c.presses; ++i) driver.Click(300 + i, 230);
    mouse.PollMouse(clicked, x, y);
    EXPECT_EQ(clicked, c.clicked) << c.presses;
  }
}

// The place comes from the driver's press data, not from where the pointer is at the poll. A quick
// move to (20, 400) therefore cannot shift the click off the spot that was pressed.
TEST_F(PollFixture, APressIsReportedWhereTheButtonWentDown) {
  driver.MoveTo(275, 230);
  driver.Press(0);
  driver.MoveTo(20, 400);
  driver.Release(0);
  mouse.PollMouse(clicked, x, y);
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(x, 275);
  EXPECT_EQ(y, 230);
  mouse.PollMouse(clicked, x, y);  // reported once; the place stays
  EXPECT_EQ(clicked, 0);
  EXPECT_EQ(x, 275);
  EXPECT_EQ(y, 230);
}

TEST_F(PollFixture, TheHandIsLoadedOnceAndTheFirstArrowLoadsNothing) {
  driver.MoveTo(320, 300);
  mouse.PollMouse(clicked, x, y);
  EXPECT_EQ(ShapeRequests(), 0);  // the driver's own pointer stays
  EXPECT_EQ(driver.Pointer().hotX, 0);

  driver.MoveTo(275, 230);
  // The shape last loaded is remembered, so five polls over the same area load it once. Leaving
  // for the arrow area costs one more load, and the second poll there none.
  for (int i = 0; i < 5; ++i) mouse.PollMouse(clicked, x, y);
  EXPECT_EQ(ShapeRequests(), 1);
  EXPECT_EQ(mouse.state.PointerShape, kPointerHand);
  const PointerOverlay hand = driver.Pointer();
  EXPECT_EQ(hand.hotX, 5);
  EXPECT_EQ(hand.hotY, 0);
  EXPECT_EQ(hand.screenMask[0], 0xF3FF);
  EXPECT_EQ(hand.cursorMask[15], 0x3FFC);
  EXPECT_EQ(driver.requests().back().ax, 5);  // the poll's own requests, nothing more

  driver.MoveTo(320, 300);
  mouse.PollMouse(clicked, x, y);
  mouse.PollMouse(clicked, x, y);
  EXPECT_EQ(ShapeRequests(), 2);
  EXPECT_EQ(driver.Pointer().screenMask[0], 0x3FFF);
  EXPECT_EQ(driver.Pointer().cursorMask[15], 0x0080);
  EXPECT_EQ(driver.Pointer().hotX, 5);  // both shapes take the finger tip's hot spot
}

// The block is 64 bytes: 16 words of screen mask in bytes 0 to 31, then 16 of cursor mask. The
// hand's first word 0xF3FF becomes FF F3, and its last, 0x3FFC, lands in bytes 62 and 63 as FC 3F.
TEST(PointerMaskBlock, WordsLowByteFirstScreenMaskThenCursorMask) {
  const auto hand = PointerMaskBlock(kPointerHand);
  EXPECT_EQ(hand[0], 0xFF);
  EXPECT_EQ(hand[1], 0xF3);
  EXPECT_EQ(hand[62], 0xFC);
  EXPECT_EQ(hand[63], 0x3F);
  const auto arrow = PointerMaskBlock(kPointerArrow);
  EXPECT_EQ(arrow[32], 0x00);
  EXPECT_EQ(arrow[34], 0x00);
  EXPECT_EQ(arrow[35], 0x40);
}

// Hides are counted: after two of them one show is not enough, and the pointer returns with the
// second. A clock update inside a drawing thus cannot uncover the pointer before the drawing ends.
TEST(MouseShowHide, DrawingBracketsNestWithTheClocksBrackets) {
  ScriptedMouse driver(true);
  Mouse mouse(&driver);
  MouseRegs reset{kMouseReset, 0, 0, 0};
  mouse.MouseCall(reset);
  mouse.ShowPointer();
  EXPECT_TRUE(driver.Pointer().visible);
  mouse.HidePointer();  // a drawing starts
  mouse.HidePointer();  // the clock update comes in between
  mouse.ShowPointer();
  EXPECT_FALSE(driver.Pointer().visible);
  mouse.ShowPointer();
  EXPECT_TRUE(driver.Pointer().visible);
}

}  // namespace
}  // namespace kesp
