// The drawing-string language: reading, moves, turns with fractions, errors.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "panel/draw_string.h"
#include "tests/panel/surface_fixture.h"

namespace kesp::testing {
namespace {

class DrawStringTest : public SurfaceTest {};

TEST_F(DrawStringTest, BevelExampleDrawsLightTopLeftAndDarkBottomRight) {
  DrawStringResult r = DrawString(s, "bm20, 250 c3 u130 r600 c8 d130 l600");
  ASSERT_TRUE(r.ok()) << DrawStringErrorText(r.error);
  EXPECT_EQ(s.Pixel(20, 200), 3);
  EXPECT_EQ(s.Pixel(20, 120), 3);
  EXPECT_EQ(s.Pixel(300, 120), 3);
  EXPECT_EQ(s.Pixel(620, 120), 8);
  EXPECT_EQ(s.Pixel(620, 200), 8);
  EXPECT_EQ(s.Pixel(300, 250), 8);
  EXPECT_EQ(s.Pixel(20, 250), 8);
  EXPECT_EQ(Count(3), 131 + 601 - 1 - 2);
  EXPECT_EQ(Count(8), 131 + 601 - 1);
  EXPECT_EQ(Drawn().size(), static_cast<size_t>(Count(3) + Count(8)));
  EXPECT_EQ(s.state.pen.x, 20);
  EXPECT_EQ(s.state.pen.y, 250);
  EXPECT_EQ(s.state.colour, 8);
}

TEST_F(DrawStringTest, TurnedMoveCarriesFractions) {
  ASSERT_TRUE(DrawString(s, "bm100,100 ta27 r25").ok());
  EXPECT_EQ(s.state.pen.x, 122);
  EXPECT_EQ(s.state.pen.y, 89);
  EXPECT_EQ(s.state.pen.fx, 198);
  EXPECT_EQ(s.state.pen.fy, 38);
  EXPECT_EQ(s.Pixel(100, 100), 15);
  EXPECT_EQ(s.Pixel(122, 89), 15);
  EXPECT_TRUE(s.state.turtle.turned);
  EXPECT_EQ(s.state.turtle.turnDegrees, 27);

  // The fractions live on into the next string; a zero move keeps them.
  ASSERT_TRUE(DrawString(s, "br0").ok());
  EXPECT_EQ(s.state.pen.fx, 198);
  // An absolute move puts the pen back on a pixel centre.
  ASSERT_TRUE(DrawString(s, "bm5,5").ok());
  EXPECT_EQ(s.state.pen.fx, 128);
  EXPECT_EQ(s.state.pen.fy, 128);

  // Moves whose v × 256 is exactly half way: 11982.5 goes down to the even
  // 11982, -5871.5 down to -5872 (neither rounding away from zero nor up).
  const struct {
    const char* text;
    int x, y, fx, fy;
  } halves[] = {
      {"bm100,100 ta313 r64", 144, 147, 38, 78},
      {"bm100,100 ta201 l64", 160, 77, 64, 144},
  };
  for (const auto& c : halves) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(DrawString(s, c.text).ok());
    EXPECT_EQ(s.state.pen.x, c.x);
    EXPECT_EQ(s.state.pen.y, c.y);
    EXPECT_EQ(s.state.pen.fx, c.fx);
    EXPECT_EQ(s.state.pen.fy, c.fy);
  }
}

struct PenCase {
  const char* text;
  int x, y;
};

TEST_F(DrawStringTest, MovesEndWhereTheLanguageSays) {
  const PenCase cases[] = {
      {"u", 320, 239},                       // "u" as the last character is U1
      {"bm 1 0 0 , 1 0 0 r5", 105, 100},     // blanks even between digits
      {"BM100,100 R5", 105, 100},            // case does not matter
      {"bm100,100 e3", 103, 97},
      {"bm100,100 f3", 103, 103},
      {"bm100,100 g3", 97, 103},
      {"bm100,100 h3", 97, 97},
      {"bm100,100 e2f2g2h2", 100, 100},
      {"bm100,100 gta0", 99, 101},           // G before TA is G1
      {"bm100,100 tal10", 90, 100},          // TA before L10 is TA0 L10
      {"bm100,100 ta90 r10", 100, 90},       // a positive turn is counterclockwise
      {"bm100,100 ta-90 r10", 100, 110},
      {"bm100,100 a1 r10", 100, 90},
      {"bm100,100 a2 r10", 90, 100},
      {"bm100,100 a3 u10", 110, 100},        // a quarter turn clockwise
      {"bm100,100 s8 r10", 120, 100},        // scale 8 doubles
      {"bm100,100 s4 r10", 110, 100},
      {"bm100,100 s1 r3", 100, 100},         // 3 × 1 ÷ 4 cut towards zero
      {"bm100,100 s2 l3", 99, 100},          // -1.5 cut towards zero
      {"bm100,100 m+5,-3", 105, 97},         // a sign makes M relative
      {"bm100,100 m-5,3", 95, 103},
      {"bm100,100 m5,-3", 5, -3},            // else absolute
      {"bm100,100 s8 m+5,-3", 110, 94},      // relative M is scaled
      {"bm100,100 s8 ta90 m40,50", 40, 50},  // absolute M is neither scaled nor turned
      {"bm100,100 u--5", 100, 95},           // each minus negates
      {"bm100,100 u-5", 100, 105},
      {"bm100,100 r+-+3", 97, 100},
      {"bm100,100 r3;r2", 105, 100},         // ";" ends a number and is dropped
      {"bm100,100 r;", 100, 100},            // a number without digits is 0
      {"bm100,100 nr10 d3", 100, 103},       // N returns the pen
      {"bm100,100 r9999", 10099, 100},
  };
  for (const PenCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(SetMode(s, 12), DrawResult::Ok);
    DrawStringResult r = DrawString(s, c.text);
    ASSERT_TRUE(r.ok()) << DrawStringErrorText(r.error) << " at " << r.position;
    EXPECT_EQ(s.state.pen.x, c.x);
    EXPECT_EQ(s.state.pen.y, c.y);
  }
  ASSERT_TRUE(DrawString(s, "ta-10").ok());
  EXPECT_EQ(s.state.turtle.turnDegrees, 350);
}

TEST_F(DrawStringTest, PrefixesApplyToOneMoveOfOneString) {
  ASSERT_TRUE(DrawString(s, "bm100,100 br7 bd1d4").ok());
  PixelSet line;
  for (int y = 101; y <= 105; ++y) line.insert({107, y});
  EXPECT_EQ(Drawn(), line);

  s.pixels.fill(0);
  ASSERT_TRUE(DrawString(s, "bm100,100 nr10 d3").ok());
  EXPECT_EQ(Count(15), 11 + 4 - 1);
  EXPECT_EQ(s.Pixel(110, 100), 15);
  EXPECT_EQ(s.Pixel(100, 103), 15);

  // A B left pending at the end of one string does not reach the next.
  s.pixels.fill(0);
  ASSERT_TRUE(DrawString(s, "bm100,100 b").ok());
  ASSERT_TRUE(DrawString(s, "r2").ok());
  EXPECT_EQ(Count(15), 3);
}

TEST_F(DrawStringTest, StringsDrawInTheColourOfTheLastColouredOperation) {
  ASSERT_EQ(FillBox(s, At(0, 0), At(0, 0), 9), DrawResult::Ok);
  ASSERT_TRUE(DrawString(s, "bm10,10 r3").ok());
  EXPECT_EQ(s.Pixel(13, 10), 9);
  ASSERT_EQ(SetViewport(s, 0, 0, 639, 479, 0, std::nullopt), DrawResult::Ok);
  ASSERT_TRUE(DrawString(s, "r3").ok());
  EXPECT_EQ(s.Pixel(323, 240), 0);
  EXPECT_EQ(Count(0), kSurfaceWidth * kSurfaceHeight);
  ASSERT_EQ(FloodFill(s, At(0, 0), 11, 11), DrawResult::Ok);
  ASSERT_TRUE(DrawString(s, "c2 bm10,10 c5 r3").ok());
  EXPECT_EQ(s.Pixel(13, 10), 5);
}

TEST_F(DrawStringTest, PaintCommandFillsAtThePenAndKeepsFractions) {
  ASSERT_TRUE(DrawString(s, "bm50,50 c8 r10 d10 l10 u10 bm55,55 p4,8").ok());
  EXPECT_EQ(Count(4), 9 * 9);
  EXPECT_EQ(s.state.colour, 4);
  EXPECT_EQ(s.state.pen.x, 55);

  ASSERT_TRUE(DrawString(s, "bm100,100 ta27 br25 p 6 , 8").ok());
  EXPECT_EQ(s.state.pen.x, 122);
  EXPECT_EQ(s.state.pen.fx, 198);
  EXPECT_EQ(s.state.pen.fy, 38);
  EXPECT_EQ(s.Pixel(0, 0), 6);
}

struct ErrorCase {
  const char* text;
  DrawStringError error;
  size_t position;
};

TEST_F(DrawStringTest, MalformedStringsStopAndKeepWhatWasDrawn) {
  const ErrorCase cases[] = {
      {"r10 x5", DrawStringError::UnknownCommand, 4},
      {"r10 b5", DrawStringError::UnknownCommand, 5},
      {"r10 ,", DrawStringError::UnknownCommand, 4},
      {"r10 t5", DrawStringError::TWithoutA, 5},
      {"r10 t", DrawStringError::TWithoutA, 5},
      {"r10 m10 20", DrawStringError::MissingComma, 10},
      {"r10 c", DrawStringError::MissingArgument, 5},
      {"r10 cr5", DrawStringError::MissingArgument, 5},
      {"r10 s", DrawStringError::MissingArgument, 5},
      {"r10 a u", DrawStringError::MissingArgument, 6},
      {"r10 c16", DrawStringError::OutOfRange, 7},
      {"r10 c-1", DrawStringError::OutOfRange, 7},
      {"r10 a4", DrawStringError::OutOfRange, 6},
      {"r10 s0", DrawStringError::OutOfRange, 6},
      {"r10 s256", DrawStringError::OutOfRange, 8},
      {"r10 ta361", DrawStringError::OutOfRange, 9},
      {"r10 ta-361", DrawStringError::OutOfRange, 10},
      {"r10 u12345", DrawStringError::TooManyDigits, 9},
      {"r10 u1 2 3 4 5", DrawStringError::TooManyDigits, 13},
      {"r10 ta", DrawStringError::EndsAfterTA, 6},
      {"r10 ta  ", DrawStringError::EndsAfterTA, 8},
      {"r10 p1", DrawStringError::MissingComma, 6},
      {"r10 p", DrawStringError::MissingArgument, 5},
      {"r10 p16,1", DrawStringError::OutOfRange, 9},
      {"r10 x", DrawStringError::UnknownCommand, 4},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(SetMode(s, 12), DrawResult::Ok);
    DrawStringResult r = DrawString(s, c.text);
    EXPECT_EQ(r.error, c.error) << DrawStringErrorText(r.error);
    EXPECT_EQ(r.position, c.position);
    // The first move stays drawn and the pen where it took it.
    EXPECT_EQ(Count(15), 11);
    EXPECT_EQ(s.state.pen.x, 330);
    EXPECT_EQ(s.state.colour, 15);
  }
}

TEST_F(DrawStringTest, NumbersByReferenceReadTheVariable) {
  const std::map<uint16_t, int16_t> memory = {{0x1234, 504}, {0x2009, 37}, {0x0102, -3}};
  DrawStringVariables vars = [&](uint16_t address) -> std::optional<int16_t> {
    auto it = memory.find(address);
    if (it == memory.end()) return std::nullopt;
    return it->second;
  };
  // A raised button bevel as the panel builds it.
  std::string text = "bm" + DrawStringReference(0x1234) + ",241 c3 u22 r45 c8 d22 l45";
  ASSERT_TRUE(DrawString(s, text, vars).ok());
  EXPECT_EQ(s.state.pen.x, 504);
  EXPECT_EQ(s.state.pen.y, 241);
  EXPECT_EQ(s.Pixel(504, 219), 3);
  EXPECT_EQ(s.Pixel(549, 230), 8);

  // The reference's bytes are taken as they are, also a tab and a blank.
  ASSERT_TRUE(DrawString(s, "bm0,0 r" + DrawStringReference(0x2009) + "d" + DrawStringReference(0x0102), vars).ok());
  EXPECT_EQ(s.state.pen.x, 37);
  EXPECT_EQ(s.state.pen.y, -3);
  ASSERT_TRUE(DrawString(s, "bm0,0 r-" + DrawStringReference(0x2009), vars).ok());
  EXPECT_EQ(s.state.pen.x, -37);

  std::string single = DrawStringReference(0x1234);
  single[1] = 4;  // a single-precision variable
  EXPECT_EQ(DrawString(s, "r" + single, vars).error, DrawStringError::BadReference);
  EXPECT_EQ(DrawString(s, "r" + DrawStringReference(0x4444), vars).error, DrawStringError::BadReference);
  EXPECT_EQ(DrawString(s, "r" + DrawStringReference(0x1234)).error, DrawStringError::BadReference);
  EXPECT_EQ(DrawString(s, std::string("r=\x02\x34"), vars).error, DrawStringError::BadReference);
}

}  // namespace
}  // namespace kesp::testing
