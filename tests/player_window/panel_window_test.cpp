// The front panel in the real window: what the window shows is what the
// replay's surface shows with the pointer, pixel for pixel (the time of day
// apart), the pointer turns into the hand over a control, and the window's
// close button ends kesp through the quit path.
#include <gtest/gtest.h>

#include "tests/player_window/window_rig.h"

namespace kesp::testing {
namespace {

// The 16×16 pointer drawn with its hot spot anywhere inside it.
Rect AroundPointer(int x, int y) { return Rect{std::max(x - 16, 0), std::max(y - 16, 0), x + 16, y + 16}; }

TEST_F(DesktopTest, WindowShowsTheSurfaceWithThePointer) {
  // The first panel, the arrow at (330, 260) where the panel puts it.
  Shots ref;
  ASSERT_NO_FATAL_FAILURE(StartOnReference(
      "wait 1\nshot first\n"
      "move 275 230\nwait 0.5\nshot hand\n"
      "move 120 420\nwait 0.5\nshot arrow\n",
      3, ref));
  Rgb first;
  ASSERT_TRUE(Capture(first));

  // Over the Play button the pointer is the hand: the window changed only
  // around the two places of the pointer, and the pixels there are the hand's.
  MoveTo(275, 230);
  EXPECT_TRUE(ShowsLike(ref["hand"], "hand"));
  Rgb hand;
  ASSERT_TRUE(Capture(hand));
  EXPECT_GT(CountDifferences(first, hand, AroundPointer(275, 230)), 20) << "no pointer drawn over Play";
  EXPECT_EQ(CountDifferences(first, hand, kWholePanel,
                             {kTimeOfDayArea, AroundPointer(275, 230), AroundPointer(330, 260)}),
            0);
  EXPECT_EQ(CountDifferences(ref["hand"], hand, AroundPointer(275, 230)), 0);

  // Off the controls it is the arrow again.
  MoveTo(120, 420);
  EXPECT_TRUE(ShowsLike(ref["arrow"], "arrow"));

  // The close button: the quit path's screens on the terminal, exit code 0,
  // and the drive left as the plain start left it.
  CloseWindow();
  EXPECT_EQ(WaitKespEnd(), 0);
  ExpectQuitPath(KespOutput());
  EXPECT_FALSE(WindowExists());
  EXPECT_TRUE(StatusSays("stopped"));
}

}  // namespace
}  // namespace kesp::testing
