// Pixel rules of the surface's primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <queue>
#include <vector>

#include "panel/draw_string.h"
#include "panel/surface.h"
#include "platform/script/headless_display.h"
#include "tests/panel/surface_fixture.h"

namespace kesp::testing {
namespace {

// Each field checked below is either given a value SetMode must replace or pinned to its
// documented start. Mode 13 comes last and shows that an unsupported number is refused rather than
// treated as 12.
TEST(SurfaceModeTest, SetModeTwelveGivesTheDocumentedStartingState) {
  auto owned = std::make_unique<Surface>();
  Surface& s = *owned;
  // Nothing can be drawn before the graphics mode is set.
  EXPECT_EQ(FillBox(s, At(0, 0), At(10, 10), 3), DrawResult::NotGraphicsMode);
  EXPECT_EQ(DrawString(s, "r10").error, DrawStringError::NotGraphicsMode);

  // These values all differ from the starting ones, so a field that SetMode forgot to reset would
  // show up below instead of passing because the surface was new.
  s.pixels.fill(9);
  s.palette[0] = {1, 2, 3};
  s.state.colour = 2;
  s.state.viewport = Viewport{5, 5, 20, 20};
  s.state.turtle.scale = 8;
  s.state.textRow = 7;
  s.displayEnabled = false;
  ASSERT_EQ(SetMode(s, 12), DrawResult::Ok);
  EXPECT_EQ(std::count(s.pixels.begin(), s.pixels.end(), 0), kSurfaceWidth * kSurfaceHeight);
  EXPECT_EQ(s.palette, DefaultPalette());
  EXPECT_EQ(s.state.colour, 15);
  EXPECT_EQ(s.state.pen.x, 320);
  EXPECT_EQ(s.state.pen.y, 240);
  // 128 is the neutral fraction of the pen, the same value that a point argument restores after a
  // turned move.
  EXPECT_EQ(s.state.pen.fx, 128);
  EXPECT_EQ(s.state.viewport.x2, 639);
  EXPECT_EQ(s.state.viewport.y2, 479);
  EXPECT_FALSE(s.state.turtle.scale.has_value());
  EXPECT_EQ(s.state.textRow, 1);
  EXPECT_EQ(s.state.textColumn, 1);
  EXPECT_TRUE(s.displayEnabled);
  EXPECT_EQ(SetMode(s, 13), DrawResult::BadMode);
}

// Components run from 0 to 63 in the order red, green, blue. The table is written out because
// colour 6 breaks the pattern: its green is 21, where a rule of 42 for each set bit would give
// {42, 42, 0}.
TEST(SurfaceModeTest, DefaultPaletteIsTheSixteenColourTable) {
  const Palette& p = DefaultPalette();
  const uint8_t expected[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[i][k], expected[i][k]) << "colour " << i << " component " << k;
  }
}

// The overload with a display must open it before the surface counts as being in graphics mode. A
// failed open leaves `graphics` false, and the same surface can then be set up on another display.
// Mode 0 is the way back: it closes the display and ends graphics mode.
TEST(SurfaceModeTest, SetModeFailsWhenTheDisplayCannotOpen) {
  auto owned = std::make_unique<Surface>();
  HeadlessDisplay none(false);
  EXPECT_EQ(SetMode(*owned, none, 12), DrawResult::DisplayUnavailable);
  EXPECT_FALSE(owned->graphics);
  HeadlessDisplay display;
  EXPECT_EQ(SetMode(*owned, display, 12), DrawResult::Ok);
  EXPECT_TRUE(display.open());
  EXPECT_EQ(SetMode(*owned, display, 0), DrawResult::Ok);
  EXPECT_FALSE(display.open());
  EXPECT_FALSE(owned->graphics);
}

// A palette value is blue × 65536 + green × 256 + red, so red sits in the lowest byte. 15423 is 60
// × 256 + 63, which gives red 63, green 60 and blue 0.
TEST_F(SurfaceTest, SetPaletteDecodesBlueGreenRed) {
  ASSERT_EQ(SetPalette(s, 15, 15423), DrawResult::Ok);  // the panel's gold
  EXPECT_EQ(s.palette[15], (std::array<uint8_t, 3>{63, 60, 0}));
  ASSERT_EQ(SetPalette(s, 1, 35 * 65536 + 35 * 256 + 35), DrawResult::Ok);
  EXPECT_EQ(s.palette[1], (std::array<uint8_t, 3>{35, 35, 35}));
  ASSERT_EQ(SetPalette(s, 2, 63 << 16), DrawResult::Ok);
  EXPECT_EQ(s.palette[2], (std::array<uint8_t, 3>{0, 0, 63}));

  const Palette before = s.palette;
  EXPECT_EQ(SetPalette(s, 16, 0), DrawResult::BadColour);
  EXPECT_EQ(SetPalette(s, -1, 0), DrawResult::BadColour);
  // Each component has its own limit of 63: 64 is too much red and 64 << 8 too much green. 1 << 24
  // lies above all three components, and a negative value is refused as well.
  EXPECT_EQ(SetPalette(s, 3, 64), DrawResult::BadPaletteValue);
  EXPECT_EQ(SetPalette(s, 3, 64 << 8), DrawResult::BadPaletteValue);
  EXPECT_EQ(SetPalette(s, 3, 1 << 24), DrawResult::BadPaletteValue);
  EXPECT_EQ(SetPalette(s, 3, -1), DrawResult::BadPaletteValue);
  EXPECT_EQ(s.palette, before);
}

// One line with the full set of pixels it must produce; `name` is what the trace prints when a
// case fails.
struct LineCase {
  const char* name;
  Point a, b;
  // Bit 15 belongs to the first pixel and the pattern repeats after 16. 0C70h has bits 11, 10, 6,
  // 5 and 4 set, which are pixels 4, 5, 9, 10 and 11 of the line: from y 3 these are 7, 8, 12, 13
  // and 14.
  uint16_t style;
  PixelSet expected;
};

TEST_F(SurfaceTest, LinesCoverExactlyThePixelsOfTheRule) {
  // The minor coordinate moves on once the exact line is a quarter pixel past it. From (0, 0) to
  // (4, 1) the exact y at x 1 is 0.25, so that pixel is already on row 1. Swapping the ends of
  // this line must not change its pixels, whereas a style is counted from the first point given.
  const LineCase cases[] = {
      {"shallow, quarter-pixel early step", At(0, 0), At(4, 1), kSolidStyle,
       {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"same line drawn from its right end", At(4, 1), At(0, 0), kSolidStyle,
       {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"upward shallow line", At(0, 4), At(8, 2), kSolidStyle,
       {{0, 4}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 2}, {6, 2}, {7, 2}, {8, 2}}},
      {"steep line, y major", At(10, 10), At(11, 14), kSolidStyle,
       {{10, 10}, {11, 11}, {11, 12}, {11, 13}, {11, 14}}},
      {"45 degrees", At(5, 5), At(8, 2), kSolidStyle, {{5, 5}, {6, 4}, {7, 3}, {8, 2}}},
      {"one point", At(7, 7), At(7, 7), kSolidStyle, {{7, 7}}},
      {"one point right of the surface", At(700, 10), At(700, 10), kSolidStyle, {}},
      {"one point left of the surface", At(-3, 5), At(-3, 5), kSolidStyle, {}},
      {"vertical, style 0C70h", At(30, 3), At(30, 19), 0x0C70,
       {{30, 7}, {30, 8}, {30, 12}, {30, 13}, {30, 14}}},
      {"vertical drawn upwards starts at its first point", At(30, 19), At(30, 3), 0x0C70,
       {{30, 15}, {30, 14}, {30, 10}, {30, 9}, {30, 8}}},
      {"17 pixels, style bit 15 set: first and last", At(40, 0), At(56, 0), 0x8000, {{40, 0}, {56, 0}}},
      {"style 0: nothing", At(40, 0), At(56, 0), 0, {}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drawn() looks at the whole surface, so the previous case has to be wiped; in return a stray
    // pixel anywhere fails the case.
    s.pixels.fill(0);
    ASSERT_EQ(DrawLine(s, c.a, c.b, 4, c.style), DrawResult::Ok);
    EXPECT_EQ(Drawn(), c.expected);
  }
}

TEST_F(SurfaceTest, LineClippedByViewportKeepsTheUnclippedPixels) {
  // A long shallow line far beyond both sides of the surface: the visible part
  // must be exactly the pixels of the whole line that fall inside the viewport.
  const Point a = At(-100000, -3), b = At(200000, 7);
  // At x 0 the exact y is -3 + 100000 × 10 / 300000, about 0.33, and it hardly changes across the
  // surface. Clipping must keep that fraction: a line restarted from a rounded cut point could
  // land on another row. The coordinates also make for large products in the clipping arithmetic.
  ASSERT_EQ(DrawLine(s, a, b, 5), DrawResult::Ok);
  PixelSet whole = Drawn();
  // Without this check two empty sets would compare equal and the test would prove nothing.
  ASSERT_FALSE(whole.empty());
  s.pixels.fill(0);
  ASSERT_EQ(SetViewport(s, 100, 0, 300, 479), DrawResult::Ok);
  ASSERT_EQ(DrawLine(s, a, b, 5), DrawResult::Ok);
  PixelSet clipped;
  for (auto p : whole)
    if (p.first >= 100 && p.first <= 300) clipped.insert(p);
  EXPECT_EQ(Drawn(), clipped);

  // A one-pixel line beside the viewport is clipped like any other.
  s.pixels.fill(0);
  ASSERT_EQ(DrawLine(s, At(50, 20), At(50, 20), 5), DrawResult::Ok);
  // "bm" moves the pen without drawing, and "r0" then draws a line of length 0, a single point at
  // (50, 30). It lies left of the viewport's edge at x 100, so nothing may appear.
  ASSERT_TRUE(DrawString(s, "bm50,30 r0").ok());
  EXPECT_EQ(Drawn(), PixelSet{});

  // Styled lines keep their pattern where the viewport cuts them.
  s.pixels.fill(0);
  ASSERT_EQ(ResetViewport(s), DrawResult::Ok);
  ASSERT_EQ(DrawLine(s, At(0, 50), At(40, 50), 5, 0xF0F0), DrawResult::Ok);
  whole = Drawn();
  s.pixels.fill(0);
  // The cut falls inside a lit run on purpose. F0F0h lights pixels 8 to 11 of the line, so 9, 10
  // and 11 remain visible; a pattern restarted at the cut would light 9 to 12 instead.
  ASSERT_EQ(SetViewport(s, 9, 0, 30, 479), DrawResult::Ok);
  ASSERT_EQ(DrawLine(s, At(0, 50), At(40, 50), 5, 0xF0F0), DrawResult::Ok);
  clipped.clear();
  for (auto p : whole)
    if (p.first >= 9 && p.first <= 30) clipped.insert(p);
  EXPECT_EQ(Drawn(), clipped);
}

// Covers the state that box and line calls share: the pen ends on the last point given and the
// colour argument becomes the current colour. The steps build on each other, so their order
// matters.
TEST_F(SurfaceTest, PointsTakeThePenAndSetTheCurrentColour) {
  ASSERT_EQ(DrawLine(s, At(10, 10), Step(5, 0), 3), DrawResult::Ok);
  EXPECT_EQ(Drawn(), (PixelSet{{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}, {15, 10}}));
  EXPECT_EQ(s.state.pen.x, 15);
  EXPECT_EQ(s.state.colour, 3);
  // STEP of the first point is from the pen; the second from the first point.
  ASSERT_EQ(FillBox(s, Step(0, 10), Step(2, 1), 6), DrawResult::Ok);
  EXPECT_EQ(s.Pixel(15, 20), 6);
  EXPECT_EQ(s.Pixel(17, 21), 6);
  EXPECT_EQ(Count(6), 6);
  EXPECT_EQ(s.state.pen.x, 17);
  EXPECT_EQ(s.state.pen.y, 21);
  EXPECT_EQ(s.state.colour, 6);

  // Fractions left by a turned move are reset by any point argument.
  ASSERT_TRUE(DrawString(s, "bm100,100 ta27 br25").ok());
  // Makes sure the turned move really left a fraction; otherwise the two checks after DrawBox
  // would pass without any reset.
  ASSERT_NE(s.state.pen.fx, 128);
  ASSERT_EQ(DrawBox(s, At(1, 1), At(3, 3), 7), DrawResult::Ok);
  EXPECT_EQ(s.state.pen.fx, 128);
  EXPECT_EQ(s.state.pen.fy, 128);

  // A bad colour draws nothing and leaves the state alone.
  const DrawState before = s.state;
  const auto pixels = s.pixels;
  EXPECT_EQ(DrawLine(s, At(0, 0), At(100, 0), 16), DrawResult::BadColour);
  EXPECT_EQ(FillBox(s, At(0, 0), At(100, 10), -1), DrawResult::BadColour);
  EXPECT_EQ(DrawBox(s, At(0, 0), At(100, 10), 99), DrawResult::BadColour);
  EXPECT_EQ(s.pixels, pixels);
  EXPECT_EQ(s.state.pen.x, before.pen.x);
  EXPECT_EQ(s.state.colour, before.colour);
}

TEST_F(SurfaceTest, BoxesInAnyCornerOrderAreClipped) {
  // The corners are given bottom right first. Sorting them for drawing must not leak into the pen,
  // which ends at the second point as given, (10, 10), and not at the larger corner.
  ASSERT_EQ(DrawBox(s, At(20, 15), At(10, 10), 2), DrawResult::Ok);
  PixelSet edges;
  for (int x = 10; x <= 20; ++x) edges.insert({x, 10}), edges.insert({x, 15});
  for (int y = 10; y <= 15; ++y) edges.insert({10, y}), edges.insert({20, y});
  EXPECT_EQ(Drawn(), edges);
  EXPECT_EQ(s.state.pen.x, 10);
  EXPECT_EQ(s.state.pen.y, 10);

  s.pixels.fill(0);
  // Viewport bounds are inclusive: 100 to 109 and 100 to 104 make 10 × 5 pixels, although the box
  // below covers the whole surface.
  ASSERT_EQ(SetViewport(s, 100, 100, 109, 104), DrawResult::Ok);
  ASSERT_EQ(FillBox(s, At(0, 0), At(639, 479), 9), DrawResult::Ok);
  EXPECT_EQ(Count(9), 10 * 5);
  EXPECT_EQ(s.Pixel(100, 100), 9);
  EXPECT_EQ(s.Pixel(109, 104), 9);
  EXPECT_EQ(s.Pixel(110, 104), 0);
}

TEST_F(SurfaceTest, FloodFillStaysInsideItsBorderAndTheViewport) {
  // The box and its dividing line leave a left chamber of x 11 to 19 and y 11 to 19, which is 9 ×
  // 9 pixels. Pixel (25, 15) in the right chamber shows that the fill did not cross the divider.
  ASSERT_EQ(DrawBox(s, At(10, 10), At(30, 20), 8), DrawResult::Ok);
  ASSERT_EQ(DrawLine(s, At(20, 10), At(20, 20), 8), DrawResult::Ok);  // splits the box
  s.Pixel(12, 12) = 6;  // a pixel of the paint colour inside is painted over like any other
  ASSERT_EQ(FloodFill(s, At(15, 15), 6, 8), DrawResult::Ok);
  EXPECT_EQ(Count(6), 9 * 9);
  EXPECT_EQ(s.Pixel(25, 15), 0);
  EXPECT_EQ(s.state.colour, 6);
  EXPECT_EQ(s.state.pen.x, 15);

  // The viewport bounds the fill like a border.
  s.pixels.fill(0);
  ASSERT_EQ(SetViewport(s, 50, 50, 59, 54), DrawResult::Ok);
  // Nothing on the surface holds border colour 8 at this point, so only the viewport can stop the
  // fill: 10 × 5 = 50 pixels.
  ASSERT_EQ(FloodFill(s, At(55, 52), 3, 8), DrawResult::Ok);
  EXPECT_EQ(Count(3), 50);

  // A seed outside the viewport or of the border colour paints nothing but
  // still moves the pen and takes the paint colour.
  ASSERT_EQ(FloodFill(s, At(10, 10), 4, 8), DrawResult::Ok);
  EXPECT_EQ(Count(4), 0);
  EXPECT_EQ(s.state.pen.x, 10);
  ASSERT_EQ(ResetViewport(s), DrawResult::Ok);
  s.Pixel(200, 200) = 8;
  ASSERT_EQ(FloodFill(s, At(200, 200), 5, 8), DrawResult::Ok);
  EXPECT_EQ(Count(5), 0);
  EXPECT_EQ(s.state.pen.x, 200);
  EXPECT_EQ(s.state.pen.y, 200);
  EXPECT_EQ(s.state.colour, 5);
  EXPECT_EQ(FloodFill(s, At(1, 1), 16, 8), DrawResult::BadColour);

  // Paint and border of the same colour: the region fills up to that colour.
  s.pixels.fill(0);
  ASSERT_EQ(DrawBox(s, At(100, 100), At(104, 104), 10), DrawResult::Ok);
  ASSERT_EQ(FloodFill(s, At(102, 102), 10, 10), DrawResult::Ok);
  // The 16 pixels of the outline and the 9 inside it make 25. A larger count would mean that the
  // paint had escaped through its own border colour.
  EXPECT_EQ(Count(10), 25);
}

TEST_F(SurfaceTest, ViewportFrameLiesOutsideAndIsNotClipped) {
  // The last two arguments are fill and border. The viewport is 11 × 11 with both edges included,
  // and the frame surrounds it one pixel further out, so 13 × 13 - 11 × 11 = 48 pixels take the
  // border colour.
  ASSERT_EQ(SetViewport(s, 110, 60, 100, 50, 2, 14), DrawResult::Ok);  // corners sorted
  EXPECT_EQ(s.state.viewport.x1, 100);
  EXPECT_EQ(s.state.viewport.y2, 60);
  EXPECT_EQ(s.state.colour, 14);  // fill colour, then border colour
  EXPECT_EQ(Count(2), 11 * 11);
  EXPECT_EQ(Count(14), 13 * 13 - 11 * 11);
  EXPECT_EQ(s.Pixel(99, 49), 14);
  EXPECT_EQ(s.Pixel(111, 61), 14);

  // Later drawing is held to the viewport, so even a box over the whole surface cannot touch the
  // frame around it.
  ASSERT_EQ(FillBox(s, At(0, 0), At(639, 479), 7), DrawResult::Ok);
  EXPECT_EQ(Count(7), 11 * 11);
  EXPECT_EQ(Count(14), 13 * 13 - 11 * 11);

  // A frame at the surface edge is cut there.
  ASSERT_EQ(SetViewport(s, 0, 0, 639, 479, std::nullopt, 1), DrawResult::Ok);
  EXPECT_EQ(Count(1), 0);
  EXPECT_EQ(s.state.colour, 1);

  struct Bad {
    int x1, y1, x2, y2;
  };
  // Two cases have no width or no height, and three reach one pixel past the left, right or bottom
  // edge. They all ask for fill and border 3, so Count(3) == 0 afterwards shows that validation
  // comes before any drawing.
  const Bad bad[] = {{10, 10, 10, 20}, {10, 10, 20, 10}, {-1, 0, 20, 20}, {0, 0, 640, 20}, {0, 0, 20, 480}};
  for (const Bad& b : bad) {
    EXPECT_EQ(SetViewport(s, b.x1, b.y1, b.x2, b.y2, 3, 3), DrawResult::BadViewport) << b.x1 << "," << b.y1;
  }
  EXPECT_EQ(SetViewport(s, 1, 1, 5, 5, 16), DrawResult::BadColour);
  EXPECT_EQ(Count(3), 0);
  EXPECT_EQ(s.state.viewport.x2, 639);
}

// The centre meant here is that of the surface, (320, 240), even for the smaller viewport, whose
// own middle is (350, 250). Scale and turn go back to their defaults too, or "r10" would come out
// longer and slanted.
TEST_F(SurfaceTest, ViewportsPutThePenAtTheCentreUnturned) {
  for (int reset = 0; reset < 2; ++reset) {
    ASSERT_TRUE(DrawString(s, "bm10,10 s8 ta45 r3").ok());
    ASSERT_EQ(reset ? ResetViewport(s) : SetViewport(s, 300, 200, 400, 300), DrawResult::Ok);
    // The setup string has drawn a short line of its own, which must not be counted with the one
    // under test.
    s.pixels.fill(0);
    ASSERT_TRUE(DrawString(s, "c4 r10").ok());
    PixelSet line;
    for (int x = 320; x <= 330; ++x) line.insert({x, 240});
    EXPECT_EQ(Drawn(), line) << (reset ? "ResetViewport" : "SetViewport");
  }
}

// The pixels of `drawn` form one chain: every pixel reaches every other
// through pixels that touch at a side or a corner.
bool EightConnected(const PixelSet& drawn) {
  // An empty set counts as unconnected, so an arc that drew nothing fails instead of passing
  // trivially.
  if (drawn.empty()) return false;
  PixelSet seen{*drawn.begin()};
  std::queue<std::pair<int, int>> todo;
  todo.push(*drawn.begin());
  while (!todo.empty()) {
    auto [x, y] = todo.front();
    todo.pop();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        std::pair<int, int> q{x + dx, y + dy};
        // insert() reports true only for a pixel not seen before. Each pixel is therefore queued
        // once, which ends the search, and the zero offset needs no special case.
        if (drawn.count(q) && seen.insert(q).second) todo.push(q);
      }
  }
  // `seen` only ever receives pixels of `drawn`, so equal sizes mean equal sets.
  return seen.size() == drawn.size();
}

TEST_F(SurfaceTest, ArcRadiiFollowTheAspectWithEightBitRatio) {
  // The aspect is cut to 256ths: 0.4 × 256 = 102.4 becomes 102, and 50 × 102 / 256 = 19.92 reaches
  // row 20 from the centre.
  ASSERT_EQ(DrawArc(s, At(200, 200), 50, 10, std::nullopt, std::nullopt, 0.4), DrawResult::Ok);
  PixelSet drawn = Drawn();
  int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
  for (auto [x, y] : drawn) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  EXPECT_EQ(minX, 150);
  EXPECT_EQ(maxX, 250);
  EXPECT_EQ(minY, 180);  // 0.4 is 102/256: vertical radius 20
  EXPECT_EQ(maxY, 220);
  EXPECT_TRUE(EightConnected(drawn));
  EXPECT_EQ(s.state.pen.x, 200);
  EXPECT_EQ(s.state.colour, 10);

  // Aspect above 1: the vertical radius is r and the horizontal r ÷ aspect.
  s.pixels.fill(0);
  ASSERT_EQ(DrawArc(s, At(300, 200), 40, 10, std::nullopt, std::nullopt, 2.0), DrawResult::Ok);
  drawn = Drawn();
  minX = 1000, maxX = -1, minY = 1000, maxY = -1;
  for (auto [x, y] : drawn) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  // With r 40 and aspect 2 the horizontal radius is 20, so the extremes are 40 apart across and 80
  // apart down.
  EXPECT_EQ(maxX - minX, 40);
  EXPECT_EQ(maxY - minY, 80);

  // A flat ellipse, whose chain runs back over its own pixels, keeps its whole
  // width: 0.04 is 10/256, a vertical radius of 0.78 for r = 20.
  s.pixels.fill(0);
  ASSERT_EQ(DrawArc(s, At(300, 200), 20, 10, std::nullopt, std::nullopt, 0.04), DrawResult::Ok);
  drawn = Drawn();
  for (int x = 280; x <= 320; ++x) {
    // The vertical radius of 0.78 allows one row either side of the centre, so a column may be
    // covered in any of three rows, but none may be missing.
    EXPECT_TRUE(drawn.count({x, 199}) || drawn.count({x, 200}) || drawn.count({x, 201})) << "x " << x;
  }
  EXPECT_TRUE(drawn.count({280, 200}));
  EXPECT_TRUE(drawn.count({320, 200}));
  EXPECT_TRUE(EightConnected(drawn));
}

TEST_F(SurfaceTest, ArcEndsAreTheNearestPixelsOfItsAngles) {
  // The panel's lower cabinet arcs.
  ASSERT_EQ(DrawArc(s, At(84, 240), 50, 8, 4.0, 5.38, 0.4), DrawResult::Ok);
  PixelSet drawn = Drawn();
  EXPECT_TRUE(drawn.count({51, 255}));   // 84 + 50 cos 4.0, 240 - 19.92 sin 4.0
  EXPECT_TRUE(drawn.count({115, 256}));  // 84 + 50 cos 5.38, 240 - 19.92 sin 5.38
  EXPECT_TRUE(EightConnected(drawn));
  for (auto [x, y] : drawn) {
    EXPECT_GE(x, 51);
    EXPECT_LE(x, 115);
    EXPECT_GE(y, 255);  // the arc runs counterclockwise through the bottom
    EXPECT_LE(y, 260);
  }

  // From 3π/2 round through 0 to π/2: the right half.
  s.pixels.fill(0);
  // The start angle is larger than the end, so the arc has to pass through 0: from (300, 320)
  // below the centre by way of (320, 300) to (300, 280) above it. Swapping the angles into order
  // would draw the left half.
  ASSERT_EQ(DrawArc(s, At(300, 300), 20, 8, 3 * M_PI / 2, M_PI / 2), DrawResult::Ok);
  drawn = Drawn();
  EXPECT_TRUE(drawn.count({300, 320}));
  EXPECT_TRUE(drawn.count({320, 300}));
  EXPECT_TRUE(drawn.count({300, 280}));
  for (auto [x, y] : drawn) EXPECT_GE(x, 300);
}

// The fill starts at the centre with the arc's colour as its border. One gap in the outline would
// let colour 4 spread over the surface to the corner at (0, 0), so that single pixel reveals a
// leak. The radii and aspects mix whole, fractional, flat and tall shapes.
TEST_F(SurfaceTest, NoFillLeaksThroughAClosedArc) {
  for (double r : {5.0, 13.5, 50.0, 120.0}) {
    for (double aspect : {1.0, 0.4, 0.77, 2.5}) {
      s.pixels.fill(0);
      ASSERT_EQ(DrawArc(s, At(320, 240), r, 8, std::nullopt, std::nullopt, aspect), DrawResult::Ok);
      ASSERT_EQ(FloodFill(s, At(320, 240), 4, 8), DrawResult::Ok);
      EXPECT_EQ(s.Pixel(0, 0), 0) << "r " << r << " aspect " << aspect;
      // Shows that the fill really ran; a centre already holding the border colour would paint
      // nothing and hide a leak.
      EXPECT_GT(Count(4), 0);
    }
  }
}

TEST_F(SurfaceTest, ArcErrorsDrawNothing) {
  EXPECT_EQ(DrawArc(s, At(100, 100), -1, 3), DrawResult::BadArc);
  // NaN needs its own case because every ordered comparison with it is false, so a plain test for
  // a negative radius would let it through.
  EXPECT_EQ(DrawArc(s, At(100, 100), NAN, 3), DrawResult::BadArc);
  EXPECT_EQ(DrawArc(s, At(100, 100), 10, 3, -0.5, 1.0), DrawResult::BadArc);
  // Angles may not exceed a full turn; 7.0 is more than 2π, about 6.28.
  EXPECT_EQ(DrawArc(s, At(100, 100), 10, 3, 0.0, 7.0), DrawResult::BadArc);
  EXPECT_EQ(DrawArc(s, At(100, 100), 10, 3, std::nullopt, std::nullopt, -2.0), DrawResult::BadArc);
  EXPECT_EQ(DrawArc(s, At(100, 100), 10, 16), DrawResult::BadColour);
  EXPECT_EQ(Count(3), 0);
  // The pen is still where SetMode put it, so a rejected arc does not move to its centre either.
  EXPECT_EQ(s.state.pen.x, 320);
  // A radius of 0 is the centre pixel alone.
  ASSERT_EQ(DrawArc(s, At(100, 100), 0, 3), DrawResult::Ok);
  EXPECT_EQ(Drawn(), (PixelSet{{100, 100}}));
}

TEST_F(SurfaceTest, CaptureWritesThePlanarLayout) {
  // Ten pixels wide: two bytes per plane row, the second holding two pixels.
  const uint8_t row0[10] = {1, 2, 4, 8, 15, 0, 0, 0, 3, 12};
  const uint8_t row1[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
  for (int x = 0; x < 10; ++x) {
    s.Pixel(100 + x, 50) = row0[x];
    s.Pixel(100 + x, 51) = row1[x];
  }
  // Filled with ones so that the six unused bits at the end of each plane row must be written as
  // zeros. The size is 4 header bytes plus 2 bytes × 4 planes × 2 rows, 20 bytes or 10 words.
  std::vector<uint16_t> storage(PlanarBitmapWords(10, 2), 0xFFFF);
  ASSERT_EQ(storage.size() * 2, 4u + 2 * 4 * 2);
  ASSERT_EQ(CaptureBitmap(s, At(109, 51), At(100, 50), storage), DrawResult::Ok);
  // The header holds width and height as 16-bit values, low byte first. Plane n collects bit n of
  // each pixel: in row 0 the values 1, 15 and 3 have bit 0 set, at x 0, 4 and 8, which gives 88h
  // and 80h for plane 0.
  const uint8_t expected[] = {
      10, 0, 2, 0,
      // row 0: plane 0, 1, 2, 3, two bytes each (bit 7 leftmost)
      0x88, 0x80, 0x48, 0x80, 0x28, 0x40, 0x18, 0x40,
      // row 1
      0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00};
  for (size_t i = 0; i < sizeof expected; ++i) {
    EXPECT_EQ(PlanarBitmapByte(storage, i), expected[i]) << "byte " << i;
  }
  EXPECT_EQ(s.state.pen.x, 100);  // the second point
  EXPECT_EQ(s.state.pen.y, 50);

  std::vector<uint16_t> tooSmall(PlanarBitmapWords(10, 2) - 1);
  EXPECT_EQ(CaptureBitmap(s, At(100, 50), At(109, 51), tooSmall), DrawResult::StorageTooSmall);
  // Only the right edge is wrong: x 640 is one past the last column. The storage is large enough
  // for this area, so size cannot be the reason for the refusal.
  EXPECT_EQ(CaptureBitmap(s, At(630, 50), At(640, 51), storage), DrawResult::OffSurface);
}

TEST_F(SurfaceTest, PutBitmapCombinesByAction) {
  const uint8_t src[4] = {0, 5, 10, 15};
  const std::vector<uint16_t> bitmap = MakePlanarBitmap(4, 1, src);
  struct Case {
    BitmapAction action;
    uint8_t expected[4];
  };
  // 6 is 0110 in binary. With source 5, 0101, Or gives 7, And 4 and Xor 3. Pset stores the source
  // and Preset its four-bit complement, 10, both without regard to the old pixel.
  const uint8_t old = 6;
  const Case cases[] = {
      {BitmapAction::Or, {6, 7, 14, 15}},       {BitmapAction::And, {0, 4, 2, 6}},
      {BitmapAction::Preset, {15, 10, 5, 0}},   {BitmapAction::Pset, {0, 5, 10, 15}},
      {BitmapAction::Xor, {6, 3, 12, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    for (int x = 0; x < 4; ++x) s.Pixel(200 + x, 100) = old;
    ASSERT_EQ(PutBitmap(s, At(200, 100), bitmap, c.action), DrawResult::Ok);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.Pixel(200 + x, 100), c.expected[x]) << "x " << x;
  }
  // An action can also be passed as a plain number; values outside the five actions are refused.
  EXPECT_EQ(PutBitmap(s, At(200, 100), bitmap, 5), DrawResult::BadAction);
  EXPECT_EQ(PutBitmap(s, At(200, 100), bitmap, -1), DrawResult::BadAction);
}

TEST_F(SurfaceTest, XorTwiceRestoresAndCaptureRoundTrips) {
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) s.Pixel(x, y) = static_cast<uint8_t>((x * 7 + y * 3) % 16);
  const auto before = s.pixels;
  std::vector<uint16_t> storage(PlanarBitmapWords(236, 22));
  // The step is one less than the size because both corners belong to the area: 13 to 248 is 236
  // columns. None of the columns 13, 195 and 300 is a multiple of 8, so no area here starts on a
  // byte boundary of the screen.
  ASSERT_EQ(CaptureBitmap(s, At(13, 17), Step(235, 21), storage), DrawResult::Ok);
  ASSERT_EQ(PutBitmap(s, At(195, 305), storage, BitmapAction::Xor), DrawResult::Ok);
  // Without this check a PutBitmap that did nothing would pass the restore check below.
  EXPECT_NE(s.pixels, before);
  EXPECT_EQ(s.state.pen.x, 195);
  ASSERT_EQ(PutBitmap(s, At(195, 305), storage, BitmapAction::Xor), DrawResult::Ok);
  EXPECT_EQ(s.pixels, before);

  // PSET of a capture puts the very pixels back elsewhere.
  ASSERT_EQ(PutBitmap(s, At(300, 100), storage, BitmapAction::Pset), DrawResult::Ok);
  // Compared with the saved copy, which holds pixels row by row, 640 to a row, with the captured
  // area starting at (13, 17).
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 236; ++x) ASSERT_EQ(s.Pixel(300 + x, 100 + y), before[(17 + y) * 640 + 13 + x]);
}

TEST_F(SurfaceTest, PutBitmapThatDoesNotFitIsAnError) {
  const std::vector<uint16_t> bitmap = MakePlanarBitmap(4, 3, std::vector<uint8_t>(12, 7));
  const auto before = s.pixels;
  // A bitmap is never cut to fit. It is 4 × 3, so at x 637 it would need column 640. In the
  // viewport up to 200, x 198 reaches 201 and fails, while (197, 198) ends exactly at (200, 200)
  // and is accepted.
  EXPECT_EQ(PutBitmap(s, At(637, 10), bitmap, BitmapAction::Pset), DrawResult::BitmapOutsideViewport);
  EXPECT_EQ(PutBitmap(s, At(-1, 10), bitmap, BitmapAction::Pset), DrawResult::BitmapOutsideViewport);
  ASSERT_EQ(SetViewport(s, 100, 100, 200, 200), DrawResult::Ok);
  EXPECT_EQ(PutBitmap(s, At(198, 150), bitmap, BitmapAction::Pset), DrawResult::BitmapOutsideViewport);
  EXPECT_EQ(PutBitmap(s, At(150, 99), bitmap, BitmapAction::Pset), DrawResult::BitmapOutsideViewport);
  EXPECT_EQ(PutBitmap(s, At(197, 198), bitmap, BitmapAction::Pset), DrawResult::Ok);
  EXPECT_EQ(Count(7), 12);

  // The accepted bitmap has left 12 pixels behind; they are removed so that the last comparison
  // speaks only for the malformed ones.
  s.pixels = before;
  std::vector<uint16_t> truncated = bitmap;
  // The bitmap needs 4 + 3 × 4 = 16 bytes, and dropping one word leaves 14. The position (150,
  // 150) lies well inside the viewport, so the data alone is at fault.
  truncated.pop_back();
  EXPECT_EQ(PutBitmap(s, At(150, 150), truncated, BitmapAction::Pset), DrawResult::MalformedBitmap);
  EXPECT_EQ(PutBitmap(s, At(150, 150), std::vector<uint16_t>{}, BitmapAction::Pset), DrawResult::MalformedBitmap);
  EXPECT_EQ(PutBitmap(s, At(150, 150), std::vector<uint16_t>{0, 5}, BitmapAction::Pset),
            DrawResult::MalformedBitmap);
  EXPECT_EQ(s.pixels, before);
}

TEST_F(SurfaceTest, TextFillsWholeCellsAndAdvances) {
  // Colour 9 lies under and around the cells, so both a background left unpainted and a pixel
  // painted outside the cells can be seen.
  FillBox(s, At(0, 440), At(100, 479), 9);
  ASSERT_EQ(SetTextColour(s, 12), DrawResult::Ok);
  // Rows and columns count from 1 and a cell is 8 × 16 pixels: row 29 starts at y 28 × 16 = 448
  // and column 3 at x 16.
  ASSERT_EQ(SetTextCursor(s, 29, 3), DrawResult::Ok);
  ASSERT_EQ(PrintText(s, "Q\xDB"), DrawResult::Ok);
  EXPECT_EQ(s.state.textColumn, 5);
  // Both cells, x 16..31 and y 448..463, hold only text and background colours.
  for (int y = 448; y <= 463; ++y)
    for (int x = 16; x <= 31; ++x) EXPECT_TRUE(s.Pixel(x, y) == 12 || s.Pixel(x, y) == 0) << x << "," << y;
  EXPECT_EQ(s.Pixel(15, 448), 9);
  EXPECT_EQ(s.Pixel(32, 448), 9);
  EXPECT_EQ(s.Pixel(16, 447), 9);
  EXPECT_EQ(s.Pixel(16, 464), 9);
  // Character 219 is the full block; "Q" has ink in its cell.
  for (int y = 448; y <= 463; ++y)
    for (int x = 24; x <= 31; ++x) EXPECT_EQ(s.Pixel(x, y), 12);
  int ink = 0;
  for (int y = 448; y <= 463; ++y)
    for (int x = 16; x <= 23; ++x) ink += s.Pixel(x, y) == 12;
  EXPECT_GT(ink, 10);
  // A blank covers what was below.
  ASSERT_EQ(SetTextCursor(s, 29, 1), DrawResult::Ok);
  ASSERT_EQ(PrintText(s, " "), DrawResult::Ok);
  for (int y = 448; y <= 463; ++y)
    for (int x = 0; x <= 7; ++x) EXPECT_EQ(s.Pixel(x, y), 0);

  // The screen has 30 rows of 80 columns, so each call misses the range by exactly one.
  EXPECT_EQ(SetTextCursor(s, 31, 1), DrawResult::BadTextCursor);
  EXPECT_EQ(SetTextCursor(s, 1, 81), DrawResult::BadTextCursor);
  EXPECT_EQ(SetTextCursor(s, 0, 1), DrawResult::BadTextCursor);
  EXPECT_EQ(SetTextColour(s, 16), DrawResult::BadColour);
}

TEST_F(SurfaceTest, TextPastTheLastColumnWrapsAndScrolls) {
  ASSERT_EQ(SetTextCursor(s, 30, 80), DrawResult::Ok);
  ASSERT_EQ(PrintText(s, "\xDB"), DrawResult::Ok);
  // The last cell can be filled without scrolling. The wrap waits for the next character,
  // otherwise this block would already be 16 rows higher.
  EXPECT_EQ(s.Pixel(639, 479), 15);
  ASSERT_EQ(PrintText(s, "\xDB"), DrawResult::Ok);  // scrolls the screen up one row
  EXPECT_EQ(s.state.textRow, 30);
  EXPECT_EQ(s.state.textColumn, 2);
  // Three pixels tell the scroll apart: the first block has moved from y 479 to 463, the row it
  // left is blank at the right, and the second block stands in column 1 of that row.
  EXPECT_EQ(s.Pixel(639, 463), 15);
  EXPECT_EQ(s.Pixel(639, 479), 0);
  EXPECT_EQ(s.Pixel(0, 479), 15);
}

TEST_F(SurfaceTest, LogicalWindowMapsAbsolutePointsWithHalvesToEven) {
  // The window is twice the surface in both directions, 1278 to 639 and 958 to 479, so every odd
  // coordinate falls on a half and shows how it is rounded.
  ASSERT_EQ(SetLogicalWindow(s, 0, 0, 1278, 958), DrawResult::Ok);
  // x 1 -> 0.5 -> 0 (even); x 3 -> 1.5 -> 2; y 1 -> 0.5 -> 0; y 5 -> 2.5 -> 2.
  ASSERT_EQ(FillBox(s, At(1, 1), At(1, 1), 3), DrawResult::Ok);
  ASSERT_EQ(FillBox(s, At(3, 5), At(3, 5), 4), DrawResult::Ok);
  EXPECT_EQ(s.Pixel(0, 0), 3);
  EXPECT_EQ(s.Pixel(2, 2), 4);
  ASSERT_EQ(FillBox(s, At(1278, 958), At(1278, 958), 5), DrawResult::Ok);
  EXPECT_EQ(s.Pixel(639, 479), 5);
  // Drawing strings always work in surface pixels.
  ASSERT_TRUE(DrawString(s, "bm100,100 c6 r1").ok());
  EXPECT_EQ(s.Pixel(101, 100), 6);
  EXPECT_EQ(SetLogicalWindow(s, 5, 0, 5, 10), DrawResult::BadLogicalWindow);
  // After the reset, (1, 1) is a surface pixel again; under the window it would have gone to (0,
  // 0).
  ResetLogicalWindow(s);
  ASSERT_EQ(FillBox(s, At(1, 1), At(1, 1), 7), DrawResult::Ok);
  EXPECT_EQ(s.Pixel(1, 1), 7);
}

TEST_F(SurfaceTest, BlankedDisplayShowsNothingNew) {
  HeadlessDisplay display;
  ASSERT_TRUE(display.Open());
  FillBox(s, At(0, 0), At(9, 9), 4);
  PresentSurface(s, display, PointerOverlay{});
  const std::vector<uint8_t> first = display.ShownFrame();
  // The shown frame has 8 bits for each component, in the order red, green, blue: 42 × 255 / 63 =
  // 170.
  EXPECT_EQ(first[0], 170);  // colour 4 is red 42 -> 170
  ASSERT_EQ(SetDisplayEnabled(s, false), DrawResult::Ok);
  FillBox(s, At(0, 0), At(9, 9), 2);
  // Pixels and palette both change while the display is off, so a leak of either into the shown
  // frame would be noticed.
  SetPalette(s, 4, 63);
  PresentSurface(s, display, PointerOverlay{});
  EXPECT_EQ(display.ShownFrame(), first);
  EXPECT_EQ(display.LatestPixels()[0], 2);  // drawing went on into the surface
  ASSERT_EQ(SetDisplayEnabled(s, true), DrawResult::Ok);
  PresentSurface(s, display, PointerOverlay{});
  EXPECT_EQ(display.ShownFrame()[1], 170);  // colour 2 is green 42
  // Three calls were made, but the one during blanking does not count as a presentation.
  EXPECT_EQ(display.presentCount(), 2u);
}

}  // namespace
}  // namespace kesp::testing
