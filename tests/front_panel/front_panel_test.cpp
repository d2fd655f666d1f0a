// The front panel's first drawing, its contact banner, the logo figures and
// the built-in artwork with its data cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "mouse/mouse.h"
#include "panel/artwork.h"
#include "panel/artwork_data.h"
#include "panel/clock_face.h"
#include "panel/front_panel.h"
#include "panel/logo_strings.h"
#include "panel/places.h"
#include "platform/script/scripted_mouse.h"
#include "tests/golden/golden.h"

namespace kesp {
namespace {

struct Box {
  int x1, y1, x2, y2;
  bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The panel as the start-up leaves it: images loaded from `data`, the
// surface in mode 12, a mouse driver that is there.
class FrontPanelTest : public ::testing::Test {
 protected:
  explicit FrontPanelTest(const ArtworkData& data = BuiltInArtwork()) : cursor(data) {}

  void SetUp() override {
    ASSERT_TRUE(LoadPanelImages(cursor, images));
    ASSERT_EQ(SetMode(s, 12), DrawResult::Ok);
  }

  void DrawPanel() { DrawFrontPanel(s, mouse, cursor, images, lower); }

  std::vector<uint8_t> Region(const Box& b) const {
    std::vector<uint8_t> out;
    for (int y = b.y1; y <= b.y2; ++y)
      for (int x = b.x1; x <= b.x2; ++x) out.push_back(s.Pixel(x, y));
    return out;
  }

  ArtworkCursor cursor;
  PanelImages images;
  std::unique_ptr<Surface> owned = std::make_unique<Surface>();
  Surface& s = *owned;
  ScriptedMouse driver{true};
  Mouse mouse{&driver};
  LowerDisplayState lower;
};

TEST_F(FrontPanelTest, FrontPanelFirstDrawing) {
  DrawPanel();
  testing::ExpectMatchesGolden(s);
}

// The picture command's small picture on the bottom bar, in yellow; a second
// toggle takes it away again.
TEST_F(FrontPanelTest, SmallPictureOnTheBottomBar) {
  DrawPanel();
  const std::vector<uint8_t> before(s.pixels.begin(), s.pixels.end());
  ASSERT_EQ(PutBitmap(s, kSmallPictureAt, BitmapWords(images.SmallImage), BitmapAction::Xor),
            DrawResult::Ok);
  testing::ExpectMatchesGolden(s);
  EXPECT_EQ(s.Pixel(kSmallPictureAt.x + 46, kSmallPictureAt.y + 15), 0)
      << "the picture's corner is the bar's ground";
  ASSERT_EQ(PutBitmap(s, kSmallPictureAt, BitmapWords(images.SmallImage), BitmapAction::Xor),
            DrawResult::Ok);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), s.pixels.begin()));
}

TEST_F(FrontPanelTest, LeavesBannerShownDisplayOnAndViewportReset) {
  lower.BarGridShown = 1;
  DrawPanel();
  EXPECT_EQ(lower.BannerShown, 1);
  EXPECT_EQ(lower.BarGridShown, 0);
  EXPECT_TRUE(s.displayEnabled);
  EXPECT_EQ(s.state.viewport.x1, 0);
  EXPECT_EQ(s.state.viewport.y1, 0);
  EXPECT_EQ(s.state.viewport.x2, kSurfaceWidth - 1);
  EXPECT_EQ(s.state.viewport.y2, kSurfaceHeight - 1);
  EXPECT_EQ(s.palette[11], (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(s.palette[15], (std::array<uint8_t, 3>{63, 60, 0}));
  EXPECT_EQ(s.palette[0], (std::array<uint8_t, 3>{42, 42, 42}));
  EXPECT_EQ(s.palette[3], (std::array<uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(s.palette[1], (std::array<uint8_t, 3>{35, 35, 35}));
}

// Single pixels the panel's drawing order and left-over colours decide.
TEST_F(FrontPanelTest, PixelsOfTheDrawingOrder) {
  DrawPanel();
  struct Case {
    int x, y, colour;
    const char* what;
  } cases[] = {
      // The top face's outline is drawn over in grey; its lower edge is the
      // white top edge of the front bevel.
      {100, 50, 7, "top face corner"},
      {320, 50, 7, "top face back edge"},
      {60, 85, 7, "top face left edge"},
      {580, 85, 7, "top face right edge"},
      {320, 49, 11, "above the top face"},
      {320, 120, 3, "front bevel top edge"},
      {20, 200, 3, "front bevel left edge"},
      {620, 200, 8, "front bevel right edge"},
      // The raised tray frame's first two edges take colour 3 from the
      // string before; its last two are dark.
      {47, 160, 3, "tray inner frame left edge"},
      {150, 142, 3, "tray inner frame top edge"},
      {273, 160, 8, "tray inner frame right edge"},
      {150, 183, 8, "tray inner frame bottom edge"},
      // COMPACT in colour 8, left by the embossed disc.
      {141, 153, 8, "the C of COMPACT"},
      // The mode window reads 01 and 00:00.
      {328, 160, 10, "track tens: top"},
      {328, 170, 1, "track tens: no middle"},
      {324, 165, 10, "track tens: upper left"},
      {348, 165, 10, "track units: upper right"},
      {348, 175, 10, "track units: lower right"},
      {342, 160, 1, "track units: no top"},
      {338, 165, 1, "track units: no upper left"},
      {365, 165, 10, "minutes tens: top"},
      {365, 172, 1, "minutes tens: no middle"},
      {377, 179, 10, "minutes units: bottom"},
      {386, 168, 10, "colon upper dot"},
      {386, 172, 1, "between the colon's dots"},
      {386, 176, 10, "colon lower dot"},
      {392, 165, 10, "seconds tens: top"},
      {404, 172, 1, "seconds units: no middle"},
      // The knob at the slider's left end, the lamp, the banner's rules.
      {504, 230, 3, "slider knob left edge"},
      {70, 220, 12, "power lamp"},
      {300, 295, 10, "banner upper rule"},
      {300, 382, 10, "banner lower rule"},
      {173, 288, 11, "no grid frame around the banner"},
      // The bar's sunken bevel, its texts, the first caption glyph's area.
      {100, 444, 8, "bottom bar top edge"},
      {100, 468, 3, "bottom bar lower edge"},
      {100, 460, 0, "bottom bar ground"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.Pixel(c.x, c.y), c.colour) << c.what << " at (" << c.x << ", " << c.y << ")";
  }
}

// Each foot is closed by its arc: the fill stays in its box and the black
// around the feet stays black.
TEST_F(FrontPanelTest, FeetFillsStayInsideTheirBoxes) {
  DrawPanel();
  const Box feet[] = {{50, 251, 115, 260}, {510, 251, 575, 260}};
  int grey = 0;
  for (int y = 251; y <= 290; ++y) {
    for (int x = 0; x < kSurfaceWidth; ++x) {
      const bool inFoot = feet[0].Contains(x, y) || feet[1].Contains(x, y);
      const bool tread = y == 261 && (feet[0].Contains(x, 260) || feet[1].Contains(x, 260));
      if (inFoot) {
        grey += s.Pixel(x, y) == 7;
      } else if (!tread && y < 270) {
        ASSERT_EQ(s.Pixel(x, y), 11) << "paint outside the feet at (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_GT(grey, 2 * 300) << "the feet are not filled";
}

TEST_F(FrontPanelTest, FirstMouseRequestIsTheHideOfTheFirstNumeral) {
  ASSERT_EQ(mouse.state.MouseChecked, 0);
  DrawPanel();
  EXPECT_EQ(mouse.state.MouseChecked, 1);
  EXPECT_EQ(mouse.state.MousePresent, 1);
  const std::vector<Int33Regs>& requests = driver.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().ax, kMouseHide);
  // Five telephone fields and three readouts, each hidden and shown again.
  ASSERT_EQ(requests.size(), 16u);
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].ax, i % 2 == 0 ? kMouseHide : kMouseShow) << "request " << i;
  }
  EXPECT_EQ(driver.showCount(), -1) << "the pointer is still hidden, as the reset left it";
}

TEST_F(FrontPanelTest, ContactBannerDrawsNothingWhileShown) {
  DrawPanel();
  const std::vector<uint8_t> before(s.pixels.begin(), s.pixels.end());
  const uint64_t changes = s.changeCount;
  DrawContactBanner(s, mouse, images, lower);
  EXPECT_EQ(s.changeCount, changes);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), s.pixels.begin()));
}

// From the bar grid back to the banner: the grid's frame goes black and the
// lower display holds exactly the first drawing's banner.
TEST_F(FrontPanelTest, ContactBannerReplacesTheBarGrid) {
  DrawPanel();
  const Box display{173, 288, 464, 388};
  const std::vector<uint8_t> banner = Region(display);
  ShowBarGrid(s, mouse, lower);
  ASSERT_EQ(s.Pixel(173, 288), 14);
  DrawContactBanner(s, mouse, images, lower);
  EXPECT_EQ(lower.BannerShown, 1);
  EXPECT_EQ(lower.BarGridShown, 0);
  EXPECT_EQ(Region(display), banner);
}

// The banner's number after the area code reads in two groups, 551 and the
// four digits after it: the widest blank between its digits' columns is the
// one after the 1 drawn in strokes at x 368.
TEST_F(FrontPanelTest, TelephoneNumberReadsInItsGroups) {
  DrawPanel();
  int widest = 0, widestFrom = 0, blankFrom = -1;
  for (int x = 340; x <= 430; ++x) {
    bool ink = false;
    for (int y = 350; y <= 360; ++y) ink = ink || s.Pixel(x, y) == 10;
    if (!ink && blankFrom < 0) blankFrom = x;
    if (ink && blankFrom >= 0) {
      if (x - blankFrom > widest) widest = x - blankFrom, widestFrom = blankFrom;
      blankFrom = -1;
    }
  }
  EXPECT_EQ(widestFrom, 369) << "widest blank: " << widest << " columns";
}

TEST_F(FrontPanelTest, PictureShowsGreenOnTheBannersBlack) {
  DrawPanel();
  int lit = 0;
  for (int y = 0; y < 22; ++y) {
    for (int x = 0; x < 236; ++x) {
      const int src = PlanarBitmapPixel(BitmapWords(images.PictureImage), x, y);
      ASSERT_EQ(s.Pixel(195 + x, 305 + y), src == 1 ? 10 : 11) << x << ", " << y;
      lit += src;
    }
  }
  EXPECT_GT(lit, 300) << "the credit line is missing";
}

// Caption glyphs from data whose rows are chosen: a row word of 0 leaves the
// bar as it is, and every row covers exactly 16 pixels.
class CaptionGlyphTest : public FrontPanelTest {
 protected:
  static const ArtworkData& Data() {
    static const std::array<int16_t, 128> rows = [] {
      std::array<int16_t, 128> r{};
      r[0] = 0;                             // glyph 1, row 1: nothing
      r[1] = -1;                            // glyph 1, row 2: all 16 pixels
      r[2] = static_cast<int16_t>(0x8001);  // glyph 1, row 3: first and last
      r[7 * 16 + 15] = -1;                  // glyph 8, row 16
      return r;
    }();
    static const ArtworkData data{{kPictureImageList, kSmallImageList, rows}};
    return data;
  }
  CaptionGlyphTest() : FrontPanelTest(Data()) {}
};

TEST_F(CaptionGlyphTest, RowWordsDrawOnlyTheirBits) {
  DrawPanel();
  for (int x = 26; x <= 43; ++x) {
    const bool inGlyph = x >= 27 && x <= 42;
    EXPECT_EQ(s.Pixel(x, 448), 0) << "row 1, x " << x;
    EXPECT_EQ(s.Pixel(x, 449), inGlyph ? 14 : 0) << "row 2, x " << x;
    EXPECT_EQ(s.Pixel(x, 450), x == 27 || x == 42 ? 14 : 0) << "row 3, x " << x;
    EXPECT_EQ(s.Pixel(x + 415, 463), inGlyph ? 4 : 0) << "glyph 8, row 16, x " << x + 415;
  }
  // Every other glyph row is 0: the bar's ground shows under glyphs 2 to 7.
  for (int x : {45, 92, 109, 154, 171, 425}) {
    for (int y = 448; y <= 463; ++y) {
      for (int dx = 0; dx < 16; ++dx) ASSERT_EQ(s.Pixel(x + dx, y), 0) << x + dx << ", " << y;
    }
  }
}

// The logo's paint on a blank surface stays inside the figures' boxes, every
// seed is painted, and in the panel the black around the figures stays black.
TEST_F(FrontPanelTest, LogoFillsStayInsideTheFigures) {
  const Box first{20, 280, 110, 420};
  const Box second{505, 275, 595, 410};
  for (int colour : {10, 2}) {
    FillBox(s, At(0, 0), At(639, 479), 11);
    DrawLogoFigure(s, 57, 290, 522, 290, colour);
    int inFirst = 0, inSecond = 0;
    for (int y = 0; y < kSurfaceHeight; ++y) {
      for (int x = 0; x < kSurfaceWidth; ++x) {
        if (s.Pixel(x, y) == 11) continue;
        ASSERT_EQ(s.Pixel(x, y), colour);
        ASSERT_TRUE(first.Contains(x, y) || second.Contains(x, y))
            << "paint outside the figures at (" << x << ", " << y << ")";
        (first.Contains(x, y) ? inFirst : inSecond)++;
      }
    }
    EXPECT_EQ(s.Pixel(57 + 3, 290 + 44), colour);
    EXPECT_EQ(s.Pixel(522 + 15, 290 - 5), colour);
    EXPECT_EQ(s.Pixel(522 + 35, 290), colour);
    // Filled strokes, not outlines: thousands of pixels each.
    EXPECT_GT(inFirst, 1500);
    EXPECT_GT(inSecond, 2500);
    EXPECT_TRUE(s.state.turtle.turned);
    EXPECT_EQ(s.state.turtle.turnDegrees, 0);
  }

  DrawPanel();
  // The pair on the right keeps clear of the lower display's frame and of the
  // foot above it, as the single note on the left does.
  const Box around[] = {{0, 262, 19, 441},    {0, 425, 172, 441},   {120, 262, 172, 441},
                        {465, 262, 505, 441}, {600, 262, 639, 441}, {465, 425, 639, 441},
                        {465, 262, 639, 275}};
  for (const Box& b : around) {
    for (int y = b.y1; y <= b.y2; ++y)
      for (int x = b.x1; x <= b.x2; ++x)
        ASSERT_EQ(s.Pixel(x, y), 11) << "paint on the background at (" << x << ", " << y << ")";
  }
}

TEST(LogoStrings, AreTurnedMovesOfTheirLengths) {
  std::vector<std::string_view> all(kFirstFigureStrings.begin(), kFirstFigureStrings.end());
  all.insert(all.end(), kSecondFigureStrings.begin(), kSecondFigureStrings.end());
  for (std::string_view text : all) {
    EXPECT_GE(text.size(), 37u) << text;
    EXPECT_LE(text.size(), 66u) << text;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == 't') {
        ASSERT_LT(i + 1, text.size());
        ASSERT_EQ(text[i + 1], 'a') << text;
        const int angle = std::stoi(std::string(text.substr(i + 2)));
        EXPECT_GE(angle, -40) << text;
        EXPECT_LE(angle, 30) << text;
        ++i;
      } else {
        EXPECT_NE(std::string_view("udlrefghb0123456789-").find(c), std::string_view::npos)
            << "'" << c << "' in " << text;
      }
    }
  }
}

// --- The artwork lists and their cursor -------------------------------------

TEST(ArtworkCursor, ReadsTheListsInOrderAndRestoresToEach) {
  const std::array<int16_t, 2> a{1, 2};
  const std::array<int16_t, 1> b{3};
  const std::array<int16_t, 2> c{4, 5};
  const ArtworkData data{{a, b, c}};
  ArtworkCursor cursor(data);
  std::vector<int> read;
  while (auto v = cursor.Read()) read.push_back(*v);
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(cursor.Read().has_value()) << "past the last value there is none";
  cursor.RestoreTo(ArtworkList::SmallImage);
  EXPECT_EQ(cursor.Read(), 3);
  EXPECT_EQ(cursor.Read(), 4);
  cursor.RestoreTo(ArtworkList::PictureImage);
  EXPECT_EQ(cursor.Read(), 1);
}

TEST(ArtworkLists, BuiltInPicturesHaveTheirSizes) {
  EXPECT_EQ(kPictureImageList[0], 236);
  EXPECT_EQ(kPictureImageList[1], 22);
  EXPECT_EQ(kSmallImageList[0], 47);
  EXPECT_EQ(kSmallImageList[1], 16);
  const std::vector<uint16_t> small(kSmallImageList.begin(), kSmallImageList.end());
  bool lit = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 47; ++x) {
      const int p = PlanarBitmapPixel(small, x, y);
      ASSERT_TRUE(p == 0 || p == 14) << x << ", " << y;
      lit = lit || p == 14;
    }
  EXPECT_TRUE(lit);
}

// A larger list with more than 1,233 values: what lies beyond is not read,
// and the picture's elements 1,233 to 1,330 stay zero.
TEST(LoadPanelImages, ReadsOnly1233WordsOfTheLargerList) {
  std::vector<int16_t> large(1331, -1);
  large[0] = 236;
  large[1] = 22;
  std::vector<int16_t> small(202);
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<int16_t>(i + 7);
  const std::array<int16_t, 1> glyphs{99};
  const ArtworkData data{{large, small, glyphs}};
  ArtworkCursor cursor(data);
  PanelImages images;
  ASSERT_TRUE(LoadPanelImages(cursor, images));
  for (size_t i = 2; i < 1233; ++i) ASSERT_EQ(images.PictureImage[i], -1) << i;
  for (size_t i = 1233; i <= 1330; ++i) ASSERT_EQ(images.PictureImage[i], 0) << i;
  EXPECT_TRUE(std::equal(small.begin(), small.end(), images.SmallImage.begin()));
  EXPECT_EQ(cursor.Read(), 99) << "the cursor stands at the glyph rows";
}

TEST(LoadPanelImages, SaysSoWhenTheDataRunsOut) {
  const std::vector<int16_t> large(1000, 5);
  const std::vector<int16_t> none;
  const ArtworkData data{{large, none, none}};
  ArtworkCursor cursor(data);
  PanelImages images;
  EXPECT_FALSE(LoadPanelImages(cursor, images));
  EXPECT_EQ(images.PictureImage[999], 5);
  EXPECT_EQ(images.PictureImage[1000], 0);
}

}  // namespace
}  // namespace kesp
