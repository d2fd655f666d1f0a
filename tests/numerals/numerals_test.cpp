/*
 * Checks the segment numerals, the clock strip with its alarm, and the ground of the spectrum
 * bars, pixel by pixel. The fixture joins a surface, a scripted mouse, a clock and a speaker;
 * TickAt sets the time of day and runs one clock update on them. Results are compared with text
 * pictures, with a second surface drawn another way, or with the tones the speaker recorded. The
 * tests also look at what a drawing leaves behind, since a clock update can fall in the middle of
 * other drawing: pen, colour, viewport and the pointer's show count.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "panel/clock_face.h"
#include "panel/draw_string.h"
#include "panel/numeral.h"
#include "panel/places.h"
#include "platform/script/scripted_clock.h"
#include "platform/script/scripted_mouse.h"
#include "platform/script/scripted_speaker.h"

namespace kesp {
namespace {

// Pictures of the surface, one string a row: ' ' colour 0, '#' colour 10 (the
// strokes), '.' the cell's background (11 on the clock, 1 in the mode window).
// The clock strip from x = 553 to 624, y = 3 to 19.
constexpr const char* k130509[] = {
    "                                                                        ",
    "                                                                        ",
    " ....................     ..###.......###.....     ..###.......###..... ",
    " ................#...     #.....#...#.........     #.....#...#.....#... ",
    " ................#... #   #.....#...#......... #   #.....#...#.....#... ",
    " ................#... #   #.....#...#......... #   #.....#...#.....#... ",
    " ................#...     #.....#...#.........     #.....#...#.....#... ",
    " ....................     ............###.....     ............###..... ",
    " ................#...     #.....#.........#...     #.....#.........#... ",
    " ................#... #   #.....#.........#... #   #.....#.........#... ",
    " ................#... #   #.....#.........#... #   #.....#.........#... ",
    " ................#... #   #.....#.........#... #   #.....#.........#... ",
    " ....................     ..###.......###.....     ..###.......###..... ",
    " ....................     ....................     .................... ",
    " ....................     ....................     .................... ",
    "                                                                        ",
    "                                                                        "
};

// Half past midnight: the hour is a single 0 with its left place blank, not 12.
constexpr const char* k003000[] = {
    "                                                                        ",
    "                                                                        ",
    " ............###.....     ..###.......###.....     ..###.......###..... ",
    " ..........#.....#...     ......#...#.....#...     #.....#...#.....#... ",
    " ..........#.....#... #   ......#...#.....#... #   #.....#...#.....#... ",
    " ..........#.....#... #   ......#...#.....#... #   #.....#...#.....#... ",
    " ..........#.....#...     ......#...#.....#...     #.....#...#.....#... ",
    " ....................     ..###...............     .................... ",
    " ..........#.....#...     ......#...#.....#...     #.....#...#.....#... ",
    " ..........#.....#... #   ......#...#.....#... #   #.....#...#.....#... ",
    " ..........#.....#... #   ......#...#.....#... #   #.....#...#.....#... ",
    " ..........#.....#... #   ......#...#.....#... #   #.....#...#.....#... ",
    " ............###.....     ..###.......###.....     ..###.......###..... ",
    " ....................     ....................     .................... ",
    " ....................     ....................     .................... ",
    "                                                                        ",
    "                                                                        "
};

// Noon keeps its 12, so the hour is reduced above 12 and not at it.
constexpr const char* k120000[] = {
    "                                                                        ",
    "                                                                        ",
    " ............###.....     ..###.......###.....     ..###.......###..... ",
    " ......#.........#...     #.....#...#.....#...     #.....#...#.....#... ",
    " ......#.........#... #   #.....#...#.....#... #   #.....#...#.....#... ",
    " ......#.........#... #   #.....#...#.....#... #   #.....#...#.....#... ",
    " ......#.........#...     #.....#...#.....#...     #.....#...#.....#... ",
    " ............###.....     ....................     .................... ",
    " ......#...#.........     #.....#...#.....#...     #.....#...#.....#... ",
    " ......#...#......... #   #.....#...#.....#... #   #.....#...#.....#... ",
    " ......#...#......... #   #.....#...#.....#... #   #.....#...#.....#... ",
    " ......#...#......... #   #.....#...#.....#... #   #.....#...#.....#... ",
    " ............###.....     ..###.......###.....     ..###.......###..... ",
    " ....................     ....................     .................... ",
    " ....................     ....................     .................... ",
    "                                                                        ",
    "                                                                        "
};

// Digits 8 wide and 10 high to a half: a horizontal stroke covers 7 pixels, and the vertical ones
// stand one pixel outside the digit's box. The second digit starts 8 + 6 = 14 pixels after the
// first. The outer ring of colour 0 shows that the cell's background stops where it should.
constexpr const char* kNumeral01[] = {
    "                              ",
    " ..#######................... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " ............................ ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " #.........#.............#... ",
    " ..#######................... ",
    " ............................ ",
    " ............................ ",
    "                              "
};

// The clock's hour, 9 without a leading zero at (555, 5), digits 4 × 5: the
// hour cell x 554-573, y 5-17.
constexpr const char* kNine[] = {
    "............###.....",
    "..........#.....#...",
    "..........#.....#...",
    "..........#.....#...",
    "..........#.....#...",
    "............###.....",
    "................#...",
    "................#...",
    "................#...",
    "................#...",
    "............###.....",
    "....................",
    "....................",
};

// Builds each row as text and compares it whole, so a failure prints the wrong row beside the
// wanted one. A colour the picture has no sign for appears as a letter, colour 4 as 'e'. The width
// comes from the row's own end, and the surface must cover the whole picture.
void ExpectArt(const Surface& s, int x0, int y0, int bg, std::span<const char* const> art) {
  for (size_t r = 0; r < art.size(); ++r) {
    std::string row;
    for (size_t c = 0; art[r][c] != '\0'; ++c) {
      const int p = s.Pixel(x0 + static_cast<int>(c), y0 + static_cast<int>(r));
      row += p == 0 ? ' ' : p == 10 ? '#' : p == bg ? '.' : static_cast<char>('a' + p);
    }
    EXPECT_EQ(row, art[r]) << "row y = " << y0 + static_cast<int>(r);
  }
}

// Everything the numerals and the clock talk to, on the scripted platform.
struct NumeralClockTest : ::testing::Test {
  Surface surface;
  // The mouse takes the driver's address, and the speaker and tones use the clock, so these
  // members must keep their order.
  ScriptedMouse driver{true};
  Mouse mouse{&driver};
  ScriptedClock clock;
  ScriptedSpeaker speaker{clock};
  Tones tones{speaker, clock};
  int16_t alarmDue = 0;

  // The pointer is shown here so that a test can tell whether a drawing that hides it brings it
  // back.
  void SetUp() override {
    ASSERT_EQ(SetMode(surface, 12), DrawResult::Ok);
    MouseRegs reset{kMouseReset, 0, 0, 0};
    mouse.MouseCall(reset);
    mouse.ShowPointer();
  }
  void TickAt(const TimeOfDay& t, const std::string& alarmTime = "") {
    // Sets the time of day alone; the running count of clock units is not moved by it, which the
    // alarm test relies on.
    clock.SetTimeOfDay(t);
    ClockTick(surface, mouse, clock, tones, alarmTime, alarmDue);
  }
};

TEST_F(NumeralClockTest, NumeralZeroOneInTheModeWindow) {
  // Colour 3 is set beforehand to show that a numeral leaves the stroke colour 10 behind and does
  // not restore the caller's. The viewport, in contrast, is the whole screen again afterwards.
  surface.state.colour = 3;
  ASSERT_EQ(DrawNumeral(surface, mouse, kReadoutBackground, kTrackNumeral, 1, 1), DrawResult::Ok);
  ExpectArt(surface, 323, 159, 1, kNumeral01);
  EXPECT_EQ(surface.state.colour, 10);
  EXPECT_EQ(surface.state.viewport.x1, 0);
  EXPECT_EQ(surface.state.viewport.x2, 639);
  EXPECT_EQ(surface.state.viewport.y2, 479);
  EXPECT_TRUE(driver.Pointer().visible);  // hidden while drawing, shown after
}

TEST_F(NumeralClockTest, NumeralOneDigitWithoutLeadingZeroClearsTheLeftPlace) {
  const NumeralPlace hour{555, 5, 4, 5};
  EXPECT_EQ(hour.Cell(), (Rect{554, 5, 573, 17}));
  // 88 lights all strokes of both places, so whatever the 9 fails to clear would stay visible. The
  // cell's right edge follows from the sizes: the second digit starts at 555 + 4 + 6 = 565, its
  // right stroke lies at 570, and 3 pixels of background bring it to 573.
  DrawNumeral(surface, mouse, 11, hour, 88, 1);
  DrawNumeral(surface, mouse, 11, hour, 9, 0);
  ExpectArt(surface, 554, 5, 11, kNine);
}

TEST_F(NumeralClockTest, NumeralSegmentsOfEveryDigit) {
  // Segments by letter: t top, m middle, b bottom, R upper right, r lower
  // right, L upper left, l lower left. The 7 has its upper left stroke.
  const char* lit[10] = {"tbRrLl", "Rr", "tmbRl", "tmbRr", "mRrL",
                         "tmbrL",  "tmbrLl", "tRrL", "tmbRrLl", "tmbRrL"};
  const auto [x, y, w, h] = kMinutesNumeral;
  // The left edge of the second digit, one digit width and a gap of 6 past the first. With the
  // leading zero asked for, the left place shows 0 and the digit under test falls here.
  const int X = x + w + 6;
  for (int d = 0; d < 10; ++d) {
    DrawNumeral(surface, mouse, kReadoutBackground, kMinutesNumeral, d, 1);
    const struct {
      char name;
      int px, py;  // a pixel in the middle of the stroke
    } probes[] = {{'t', X + 3, y},          {'m', X + 3, y + h},          {'b', X + 3, y + 2 * h},
                  {'R', X + w + 1, y + 3},  {'r', X + w + 1, y + h + 3}, {'L', X - 1, y + 3},
                  {'l', X - 1, y + h + 3}};
    std::string seen;
    // The probes run in the order t, m, b, R, r, L, l, the same order the strings in lit use, so
    // the two can be compared as text. A segment added or moved in one must keep its place in the
    // other.
    for (const auto& p : probes) {
      if (surface.Pixel(p.px, p.py) == 10) seen += p.name;
    }
    EXPECT_EQ(seen, lit[d]) << d;
    // The strokes never touch: the pixels at the ends stay clear.
    for (auto [cx, cy] : std::initializer_list<std::pair<int, int>>{
             {X - 1, y}, {X + w + 1, y}, {X, y}, {X + w, y}, {X - 1, y + h}, {X + w + 1, y + 2 * h}}) {
      EXPECT_EQ(surface.Pixel(cx, cy), 1) << d << " at " << cx << "," << cy;
    }
  }
}

// 100 must look exactly like 10. Both surfaces start as copies of each other, so the whole pixel
// arrays can be compared. The last probe makes sure a 0 really stands in the second place, at 363
// + 6 + 6 = 375 for its left edge.
TEST_F(NumeralClockTest, NumeralShowsOnlyTheFirstTwoDigits) {
  Surface other = surface;
  DrawNumeral(surface, mouse, kReadoutBackground, kMinutesNumeral, 100, 1);
  DrawNumeral(other, mouse, kReadoutBackground, kMinutesNumeral, 10, 1);
  EXPECT_EQ(surface.pixels, other.pixels);
  EXPECT_EQ(surface.Pixel(363 + 6 + 6 + 1, 165), 10);  // the 0's top stroke
}

// The second digit would start at 630 + 8 + 6 = 644, beyond the last column 639, and the lower
// strokes would pass row 479. The numeral is refused whole, not clipped, and the pointer must be
// visible again on this path too.
TEST_F(NumeralClockTest, NumeralOffTheSurfaceDrawsNothing) {
  const auto before = surface.pixels;
  EXPECT_NE(DrawNumeral(surface, mouse, 1, NumeralPlace{630, 470, 8, 10}, 42, 1), DrawResult::Ok);
  EXPECT_EQ(surface.pixels, before);
  EXPECT_TRUE(driver.Pointer().visible);
}

TEST_F(NumeralClockTest, ClockShowsTwelveHourTime) {
  struct Case {
    TimeOfDay t;
    std::span<const char* const> art;
  } cases[] = {{{13, 5, 9, 0}, k130509}, {{0, 30, 0, 0}, k003000}, {{12, 0, 0, 0}, k120000}};
  // The three times go onto the same surface one after another, so each update must also wipe the
  // digits of the one before. 13:05:09 reads 1:05:09, with no leading zero in the hour but one in
  // minutes and seconds.
  for (const Case& c : cases) {
    TickAt(c.t);
    ExpectArt(surface, 553, 3, 11, c.art);
  }
}

TEST_F(NumeralClockTest, ColonsSetOnlyTheirFiveDots) {
  TickAt({13, 5, 9, 0});
  for (int x : {575, 600}) {
    for (int y = 3; y <= 19; ++y) {
      // Two dots above and three below; the rows between them and the strip's edge rows must stay
      // colour 0.
      const bool dot = y == 7 || y == 8 || y == 12 || y == 13 || y == 14;
      EXPECT_EQ(surface.Pixel(x, y), dot ? 10 : 0) << x << "," << y;
    }
  }
}

TEST_F(NumeralClockTest, ClockReadsTheRoundedTimeOfDay) {
  // Half a second rounds up and carries: 59.50 seconds become 60, which turns into the next
  // minute. The picture must equal that of a clock set to 13:06:00 exactly.
  TickAt({13, 5, 59, 50});  // reads 13:06:00
  Surface expected;
  SetMode(expected, 12);
  ScriptedClock other({13, 6, 0, 0});
  int16_t due = 0;
  ClockTick(expected, mouse, other, tones, "", due);
  EXPECT_EQ(surface.pixels, expected.pixels);
}

// Whether the alarm pattern sounds at a time of day for an alarm text.
TEST_F(NumeralClockTest, AlarmMatchesHourAndMinuteOfTheTwelveHourClock) {
  // The alarm text is matched against the hour as the clock shows it, so 07:30 sounds at 19:30 as
  // well, and seconds play no part. An empty text and one without numbers both act as 0:00: they
  // sound during the first minute after midnight but not at 12:00, since noon keeps the hour 12.
  // 23:59:59.50 stays silent.
  struct Case {
    const char* alarm;
    TimeOfDay t;
    bool sounds;
  } cases[] = {
      {"", {0, 0, 30, 0}, true},      {"", {0, 0, 0, 0}, true},
      {"", {0, 0, 59, 0}, true},      {"", {0, 1, 0, 0}, false},
      {"", {12, 0, 30, 0}, false},    {"", {23, 59, 59, 50}, false},
      {"07:30", {7, 30, 0, 0}, true}, {"07:30", {7, 30, 59, 0}, true},
      {"07:30", {19, 30, 0, 0}, true}, {"07:30", {19, 30, 59, 0}, true},
      {"07:30", {7, 31, 0, 0}, false}, {"07:30", {7, 29, 59, 0}, false},
      {"07:30", {8, 30, 0, 0}, false}, {"07:30", {0, 0, 30, 0}, false},
      {"xx:yy", {0, 0, 30, 0}, true},  {"12:00", {12, 0, 10, 0}, true},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a flag or tones from an earlier match cannot pass for this
    // one's.
    alarmDue = 0;
    speaker.ClearRecords();
    TickAt(c.t, c.alarm);
    EXPECT_EQ(alarmDue, c.sounds ? 1 : 0) << "'" << c.alarm << "' " << c.t.hours << ":" << c.t.minutes;
    EXPECT_EQ(speaker.records().size(), c.sounds ? 6u : 0u) << "'" << c.alarm << "'";
  }
}

TEST_F(NumeralClockTest, AlarmPatternIsTwoPipsAndABeepAndTheTickGoesOn) {
  // Starting from 1000 units makes the start times below tell the clock's running count from an
  // offset within the pattern.
  clock.Advance(1000);
  TickAt({0, 0, 30, 0});
  const auto& r = speaker.records();
  ASSERT_EQ(r.size(), 6u);
  const int32_t divisors[] = {397, 39, 397, 39, 397, 39};
  const int64_t units[] = {11, 44, 11, 44, 88, 22};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(r[i].divisor, divisors[i]);
    EXPECT_EQ(r[i].units, units[i]);
  }
  // The start of a tone is the sum of the lengths before it: 11 + 44 + 11 + 44 + 88 = 198, so the
  // sixth begins at 1198. The update returns at that moment, while the last tone still has its 22
  // units to run.
  EXPECT_EQ(r[0].startUnits, 1000);
  EXPECT_EQ(r[5].startUnits, 1000 + 11 + 44 + 11 + 44 + 88);
  // Each tone waits for the ones before it; the last sounds on as the tick
  // returns.
  EXPECT_EQ(clock.NowUnits(), 1000 + 11 + 44 + 11 + 44 + 88);
}

TEST_F(NumeralClockTest, AnInterruptedDrawingStringContinuesUnharmed) {
  // One drawing string drawn in two halves with the clock update between
  // them, against the same string drawn whole after the clock update.
  const char* first = "C4 TA30 S8 BM100,100 R10 U5";
  const char* second = "L7 D3 E4 TA-45 NR6 F3";
  // Copied before the viewport is set, so that this surface gets its clock update in the plain
  // state and its drawing afterwards.
  Surface whole = surface;

  // The viewport covers 60 to 300 both ways and leaves out the clock strip at x = 553 to 624. The
  // update must therefore set its own viewport and put this one back, or the second half of the
  // string would be drawn elsewhere.
  ASSERT_EQ(SetViewport(surface, 60, 60, 300, 300), DrawResult::Ok);
  ASSERT_TRUE(DrawString(surface, first).ok());
  // A copy of the state at the break. The first half leaves colour 4, scale 8 and a turn of 30
  // degrees, all of which the second half draws with until it sets its own turn.
  const DrawState before = surface.state;
  const int hiddenBefore = driver.showCount();
  TickAt({13, 5, 9, 0});
  // The count, and not just visibility, must be unchanged: hides and shows inside the update have
  // to balance, whatever the caller had pending.
  EXPECT_EQ(driver.showCount(), hiddenBefore);
  EXPECT_EQ(surface.state.pen.x, before.pen.x);
  EXPECT_EQ(surface.state.pen.y, before.pen.y);
  EXPECT_EQ(surface.state.pen.fx, before.pen.fx);
  EXPECT_EQ(surface.state.pen.fy, before.pen.fy);
  EXPECT_EQ(surface.state.colour, 4);
  EXPECT_EQ(surface.state.viewport.x1, 60);
  EXPECT_EQ(surface.state.viewport.y2, 300);
  EXPECT_EQ(surface.state.turtle.turnDegrees, 30);
  EXPECT_EQ(surface.state.turtle.scale, 8);
  ASSERT_TRUE(DrawString(surface, second).ok());

  int16_t due = 0;
  ScriptedClock sameTime({13, 5, 9, 0});
  ClockTick(whole, mouse, sameTime, tones, "", due);
  ASSERT_EQ(SetViewport(whole, 60, 60, 300, 300), DrawResult::Ok);
  ASSERT_TRUE(DrawString(whole, std::string(first) + second).ok());

  // The clock and the drawing do not overlap, so drawing the clock first or in between gives the
  // same picture if the string went on undisturbed. The pen's fx and fy are compared as well,
  // since an error there could show up only in later strokes.
  EXPECT_EQ(surface.pixels, whole.pixels);
  EXPECT_EQ(surface.state.pen.x, whole.state.pen.x);
  EXPECT_EQ(surface.state.pen.fx, whole.state.pen.fx);
  EXPECT_EQ(surface.state.pen.fy, whole.state.pen.fy);
}

TEST_F(NumeralClockTest, BarGridAndItsFlags) {
  // The grid and the banner share the lower display: showing the grid raises its own flag and
  // clears the banner's.
  LowerDisplayState lower;
  lower.BannerShown = 1;
  ShowBarGrid(surface, mouse, lower);
  EXPECT_EQ(lower.BarGridShown, 1);
  EXPECT_EQ(lower.BannerShown, 0);
  // Frame one pixel outside the ground, the corners included.
  for (auto [x, y] : std::initializer_list<std::pair<int, int>>{
           {173, 288}, {464, 388}, {173, 388}, {300, 288}, {464, 300}}) {
    EXPECT_EQ(surface.Pixel(x, y), 14) << x << "," << y;
  }
  // Unlit dashes: 19 columns of 8 pixels, 18 rows, on the dark grey ground.
  int dashPixels = 0;
  // Walks the ground inside the frame, x = 174 to 463 and y = 289 to 387, and admits just the
  // ground and dash colours. The total of 19 * 18 * 8 = 2736 catches a dash that is missing or too
  // long. The single pixels after it fix the places: the first dash covers 180 to 187, the last
  // 450 to 457, and no row follows at 385.
  for (int y = 289; y <= 387; ++y) {
    for (int x = 174; x <= 463; ++x) {
      const int p = surface.Pixel(x, y);
      ASSERT_TRUE(p == 8 || p == 11) << x << "," << y;
      dashPixels += p == 11;
    }
  }
  EXPECT_EQ(dashPixels, 19 * 18 * 8);
  EXPECT_EQ(surface.Pixel(180, 295), 11);
  EXPECT_EQ(surface.Pixel(187, 295), 11);
  EXPECT_EQ(surface.Pixel(188, 295), 8);
  EXPECT_EQ(surface.Pixel(450, 380), 11);
  EXPECT_EQ(surface.Pixel(457, 380), 11);
  EXPECT_EQ(surface.Pixel(180, 385), 8);
  EXPECT_EQ(surface.state.viewport.x1, 0);

  // Shown already: nothing is drawn and the pointer is left alone.
  FillBox(surface, At(200, 300), At(210, 310), 5);
  // The box just painted acts as a marker: a second call that redrew the grid would erase it. The
  // unchanged request count shows that the pointer was not even hidden and shown again.
  const auto drawn = surface.pixels;
  const size_t requests = driver.requests().size();
  ShowBarGrid(surface, mouse, lower);
  EXPECT_EQ(surface.pixels, drawn);
  EXPECT_EQ(driver.requests().size(), requests);

  // After the banner took the display, the grid comes back whole.
  lower.BannerShown = 1;
  // The flag alone decides whether the grid is drawn, so code that covers the grid has to clear
  // it. (205, 305) lies in the marker box and in the gap between two dashes, so colour 8 there
  // proves that the ground was filled anew.
  lower.BarGridShown = 0;
  ShowBarGrid(surface, mouse, lower);
  EXPECT_EQ(surface.Pixel(205, 305), 8);
  EXPECT_TRUE(driver.Pointer().visible);
}

}  // namespace
}  // namespace kesp
