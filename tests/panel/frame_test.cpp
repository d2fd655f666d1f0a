// The frame as seen: palette components scaled to 8 bits, the pointer on top.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "panel/surface.h"
#include "platform/frame.h"
#include "platform/script/png_write.h"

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

// The indexed PNG of the colour numbers reads back as the frame without a
// pointer, pixel for pixel, and is a palette image of 4 bits a pixel.
TEST(FrameTest, IndexedPngReadsBackAsTheComposedFrame) {
  std::vector<uint8_t> pixels(kScreenWidth * kScreenHeight);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 640) % 16);
  pixels[1] = 0xF3;  // only the low 4 bits count
  Palette palette = DefaultPalette();
  palette[3] = {1, 35, 62};
  const std::string path = ::testing::TempDir() + "indexed.png";
  std::string error;
  ASSERT_TRUE(WriteIndexedPng(path, kScreenWidth, kScreenHeight, pixels, ShownColours(palette), &error))
      << error;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(ReadPng(path, w, h, rgb, &error)) << error;
  EXPECT_EQ(w, kScreenWidth);
  EXPECT_EQ(h, kScreenHeight);
  EXPECT_EQ(rgb, ComposeFrame(pixels.data(), palette, PointerOverlay{}));

  // IHDR: bit depth 4, colour type 3 (palette); a PLTE chunk of 16 entries.
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 33u);
  EXPECT_EQ(file[24], 4);
  EXPECT_EQ(file[25], 3);
  uint32_t plteLength = 0;
  for (size_t at = 8; at + 8 <= file.size();) {
    const uint32_t length = uint32_t{file[at]} << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "PLTE") plteLength = length;
    at += 12 + length;
  }
  EXPECT_EQ(plteLength, 48u) << "16 entries of 3 bytes";
  std::remove(path.c_str());

  EXPECT_FALSE(WriteIndexedPng(path, kScreenWidth, kScreenHeight, std::span(pixels).first(100),
                               ShownColours(palette), &error));
  EXPECT_FALSE(WriteIndexedPng("/nonexistent/dir/x.png", kScreenWidth, kScreenHeight, pixels,
                               ShownColours(palette), &error));
  EXPECT_NE(error.find("/nonexistent/dir/x.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace kesp
