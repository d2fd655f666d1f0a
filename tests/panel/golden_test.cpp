// Composite drawings compared with reference images in tests/golden/, named
// after their test.
#include <gtest/gtest.h>

#include <string>

#include "panel/draw_string.h"
#include "panel/surface.h"
#include "tests/golden/golden.h"
#include "tests/panel/surface_fixture.h"

namespace kesp::testing {
namespace {

class GoldenTest : public SurfaceTest {
 protected:
  void ExpectMatchesGolden() { testing::ExpectMatchesGolden(s); }

  void Draw(std::string_view text) {
    DrawStringResult r = DrawString(s, text);
    ASSERT_TRUE(r.ok()) << text << ": " << DrawStringErrorText(r.error) << " at " << r.position;
  }
};

// A cabinet in the panel's colours: bevels, a bordered viewport, arcs, a
// framed black screen with a dashed line, and raised buttons.
TEST_F(GoldenTest, CabinetWithBevelsAndArcs) {
  ASSERT_EQ(SetDisplayEnabled(s, false), DrawResult::Ok);
  SetPalette(s, 11, 0);
  SetPalette(s, 15, 15423);
  SetPalette(s, 0, 42 * 65536 + 42 * 256 + 42);
  SetPalette(s, 3, 63 * 65536 + 63 * 256 + 63);
  SetPalette(s, 1, 35 * 65536 + 35 * 256 + 35);
  FillBox(s, At(0, 0), At(639, 479), 11);
  FillBox(s, At(20, 120), At(620, 250), 7);
  Draw("bm20, 250 c3 u130 r600 c8 d130 l600");
  DrawArc(s, At(84, 240), 50, 8, 4.0, 5.38, 0.4);
  DrawArc(s, At(544, 240), 50, 8, 4.0, 5.38, 0.4);
  DrawArc(s, At(560, 140), 5, 12);
  FloodFill(s, At(560, 140), 12, 12);
  SetViewport(s, 200, 140, 440, 200, 11, 8);
  DrawLine(s, At(200, 170), At(440, 170), 10, 0x0C70);
  DrawLine(s, At(190, 150), At(450, 190), 14);  // clipped to the viewport
  ResetViewport(s);
  for (int x = 40; x <= 130; x += 45) {
    Draw("bm" + std::to_string(x) + ",241 c3 u22 r45 c8 d22 l45");
  }
  ASSERT_EQ(SetDisplayEnabled(s, true), DrawResult::Ok);
  ExpectMatchesGolden();
}

// Turned strokes in the manner of the logo figures, closed and filled inside
// their outlines: a leaf ending in "tautadtaltar", a scaled star filled in its
// centre, and a polygon of 24 turned sides.
TEST_F(GoldenTest, TurnedFiguresFilledInsideTheirOutlines) {
  FillBox(s, At(0, 0), At(639, 479), 11);
  Draw("bm100,300 c10 ta20 u60 ta-30 u40 ta-100 u50 ta160 u70 ta0 m100,300 tautadtaltar");
  Draw("bm300,300 c2 s12 ta0 u10 ta144 u10 ta288 u10 ta72 u10 ta216 u10 ta0 s4 m300,300");
  std::string polygon = "bm450,200 c13";
  for (int a = 0; a < 360; a += 15) polygon += " ta" + std::to_string(a) + " r7";
  Draw(polygon + " ta0 m450,200");
  Draw("bm100,250 p10,10");
  Draw("bm297,285 p14,2");
  Draw("bm450,175 p13,13");
  EXPECT_EQ(s.Pixel(0, 0), 11) << "a fill leaked out of its figure";
  EXPECT_EQ(s.Pixel(639, 479), 11) << "a fill leaked out of its figure";
  ExpectMatchesGolden();
}

// All 256 characters in cells, a capture put back by PSET, PRESET and XOR.
TEST_F(GoldenTest, TextCellsAndBitmaps) {
  FillBox(s, At(0, 0), At(639, 479), 1);
  for (int c = 0; c < 256; ++c) {
    SetTextColour(s, 9 + c % 7);
    SetTextCursor(s, 2 + c / 32, 1 + (c % 32) * 2);
    const char ch = static_cast<char>(c);
    PrintText(s, std::string_view(&ch, 1));
  }
  std::vector<uint16_t> storage(PlanarBitmapWords(96, 48));
  ASSERT_EQ(CaptureBitmap(s, At(0, 16), Step(95, 47), storage), DrawResult::Ok);
  ASSERT_EQ(PutBitmap(s, At(40, 300), storage, BitmapAction::Pset), DrawResult::Ok);
  ASSERT_EQ(PutBitmap(s, At(200, 300), storage, BitmapAction::Preset), DrawResult::Ok);
  FillBox(s, At(360, 300), At(455, 347), 6);
  ASSERT_EQ(PutBitmap(s, At(360, 300), storage, BitmapAction::Xor), DrawResult::Ok);
  SetTextColour(s, 14);
  SetTextCursor(s, 29, 72);
  PrintText(s, "Ver 2.1");
  ExpectMatchesGolden();
}

}  // namespace
}  // namespace kesp::testing
