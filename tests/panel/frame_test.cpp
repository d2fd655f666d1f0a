// The frame as seen: palette components scaled to 8 bits, the pointer on top.
#include <gtest/gtest.h>

#include <vector>

#include "panel/surface.h"
#include "platform/frame.h"

namespace kesp {
namespace {

TEST(FrameTest, SixBitComponentsScaleBy255Over63Rounded) {
  const struct {
    uint8_t in, out;
  } cases[] = {{0, 0}, {1, 4}, {21, 85}, {35, 142}, {42, 170}, {60, 243}, {62, 251}, {63, 255}};
  for (auto c : cases) EXPECT_EQ(ScaleComponent(c.in), c.out) << int(c.in);
}

std::array<uint8_t, 3> At(const std::vector<uint8_t>& rgb, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * kScreenWidth + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

TEST(FrameTest, PaletteAppliesAndPointerCombinesMasksAtItsHotSpot) {
  std::vector<uint8_t> pixels(kScreenWidth * kScreenHeight, 7);
  pixels[0] = 4;
  Palette palette = DefaultPalette();
  palette[7] = {63, 60, 0};
  PointerOverlay pointer;
  pointer.visible = true;
  pointer.x = 101;
  pointer.y = 52;
  pointer.hotX = 1;
  pointer.hotY = 2;  // the shape's top-left lands on (100, 50)
  pointer.screenMask[0] = 0x3FFF;  // columns 0 and 1 cut to black, the rest kept
  pointer.cursorMask[0] = 0x5000;  // columns 1 and 3 inverted
  std::vector<uint8_t> rgb = ComposeFrame(pixels.data(), palette, pointer);
  ASSERT_EQ(rgb.size(), kFrameBytes);
  EXPECT_EQ(At(rgb, 0, 0), (std::array<uint8_t, 3>{170, 0, 0}));
  EXPECT_EQ(At(rgb, 99, 50), (std::array<uint8_t, 3>{255, 243, 0}));
  EXPECT_EQ(At(rgb, 100, 50), (std::array<uint8_t, 3>{0, 0, 0}));        // AND 0
  EXPECT_EQ(At(rgb, 101, 50), (std::array<uint8_t, 3>{255, 255, 255}));  // AND 0, XOR all ones
  EXPECT_EQ(At(rgb, 102, 50), (std::array<uint8_t, 3>{255, 243, 0}));    // kept
  EXPECT_EQ(At(rgb, 103, 50), (std::array<uint8_t, 3>{0, 12, 255}));     // kept, inverted
  EXPECT_EQ(At(rgb, 100, 51), (std::array<uint8_t, 3>{0, 0, 0}));        // mask rows of 0: black

  // A pointer half off the surface is cut there; a hidden one is not drawn.
  pointer.x = 638;
  pointer.y = 478;
  pointer.hotX = pointer.hotY = 0;
  pointer.screenMask.fill(0);
  rgb = ComposeFrame(pixels.data(), palette, pointer);
  EXPECT_EQ(At(rgb, 639, 479), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(At(rgb, 637, 479), (std::array<uint8_t, 3>{255, 243, 0}));
  pointer.visible = false;
  rgb = ComposeFrame(pixels.data(), palette, pointer);
  EXPECT_EQ(At(rgb, 639, 479), (std::array<uint8_t, 3>{255, 243, 0}));
}

}  // namespace
}  // namespace kesp
