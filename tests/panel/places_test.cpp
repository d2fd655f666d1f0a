// The panel's named places where they are computed: the key frames, their
// copies on the programming screen, and the keypad blanked around them.
#include <gtest/gtest.h>

#include "panel/panel_parts.h"
#include "panel/places.h"
#include "tests/panel/surface_fixture.h"

namespace kesp::testing {
namespace {

// The key places as the panel's layout gives them row by row: the slots of
// the programming screen at (20m + 465, 135), (20m + 325, 159) and
// (20m + 185, 183), and the keys of the copy at (20v + 230, 20),
// (20v + 90, 44) and (20v - 50, 68).
TEST(PlacesTest, KeyFramesAndTheirCopiesStandWhereTheLayoutPutsThem) {
  for (int key = 1; key <= kKeypadKeys; ++key) {
    SCOPED_TRACE(key);
    const int m = key - 1;
    const Rect slot = m <= 6 ? Rect{20 * m + 465, 135, 0, 0}
                    : m <= 13 ? Rect{20 * m + 325, 159, 0, 0}
                              : Rect{20 * m + 185, 183, 0, 0};
    const Rect frame = KeyFrame(key);
    EXPECT_EQ(frame.x1, slot.x1);
    EXPECT_EQ(frame.y1, slot.y1);
    EXPECT_EQ(frame.Width(), 16);
    EXPECT_EQ(frame.Height(), 17);
    EXPECT_TRUE(kKeypadImageArea.Contains(frame.x1, frame.y1) &&
                kKeypadImageArea.Contains(frame.x2, frame.y2));

    const int copyX = key <= 7 ? 20 * key + 230 : key <= 14 ? 20 * key + 90 : 20 * key - 50;
    const int copyY = key <= 7 ? 20 : key <= 14 ? 44 : 68;
    const Rect copy = CopiedKeyFrame(key);
    EXPECT_EQ(copy.x1, copyX);
    EXPECT_EQ(copy.y1, copyY);
    EXPECT_EQ(copy.Width(), 16);
    EXPECT_EQ(copy.Height(), 17);
    EXPECT_TRUE(kKeypadCopyFrame.Contains(copy.x1, copy.y1) &&
                kKeypadCopyFrame.Contains(copy.x2, copy.y2));
  }
  // The image holds the keypad exactly: 136 × 65.
  EXPECT_EQ(kKeypadImageArea.Width(), 136);
  EXPECT_EQ(kKeypadImageArea.Height(), 65);
  EXPECT_EQ(kKeypadImageArea.x2, KeyFrame(kKeypadKeys).x2);
  EXPECT_EQ(kKeypadImageArea.y2, KeyFrame(kKeypadKeys).y2);
}

// Whatever stood on the keypad goes: the area and its frame one pixel outside
// are colour 0 but for the 21 flat outlines in colour 1.
TEST_F(SurfaceTest, BlankKeypadLeavesOnlyTheEmptyKeyFrames) {
  FillBox(s, Rect{kKeypadArea.x1 - 3, kKeypadArea.y1 - 3, kKeypadArea.x2 + 3, kKeypadArea.y2 + 3}, 3);
  BlankKeypad(s);
  for (int y = kKeypadArea.y1 - 1; y <= kKeypadArea.y2 + 1; ++y) {
    for (int x = kKeypadArea.x1 - 1; x <= kKeypadArea.x2 + 1; ++x) {
      int onOutline = 0;
      for (int key = 1; key <= kKeypadKeys; ++key) {
        const Rect f = KeyFrame(key);
        onOutline += f.Contains(x, y) && (x == f.x1 || x == f.x2 || y == f.y1 || y == f.y2);
      }
      ASSERT_EQ(s.Pixel(x, y), onOutline == 1 ? 1 : 0) << x << "," << y;
    }
  }
  // Beyond the frame the panel is untouched.
  EXPECT_EQ(s.Pixel(kKeypadArea.x1 - 2, kKeypadArea.y1 - 2), 3);
  EXPECT_EQ(s.Pixel(kKeypadArea.x2 + 2, kKeypadArea.y2 + 2), 3);
}

}  // namespace
}  // namespace kesp::testing
