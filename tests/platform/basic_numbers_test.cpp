/*
 * Checks the conversions between text and numbers: ReadNumber turns the start of a text into a
 * double, RoundHalfEven brings a double into 16 bits, and FormatNumber writes integers and doubles
 * as text. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/basic_numbers.h"

namespace kesp {
namespace {

// Reading stops where the number cannot continue, so "12AB" is 12 and "1E-" is 1. Blanks between
// digits are skipped, D serves as E, and text without a number gives 0.
TEST(ReadNumber, Table) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"5", 5},         {"12", 12},        {"1 2", 12},     {"1\t2\n3", 123}, {"12AB", 12},
      {"3.5", 3.5},     {"2.5", 2.5},      {"1.2.3", 1.2},  {".5", 0.5},     {"5.", 5},
      {"1E2", 100},     {"1D2", 100},      {"2.5E-1", 0.25}, {"1E+1", 10},   {"1 E 2", 100},
      {"1E", 1},        {"1E-", 1},        {"7 /S", 7},     {"", 0},         {"ABC", 0},
      {"-3", -3},       {"+4", 4},         {"1e-400", 0},   {"99 ", 99},     {"1,5", 1},
      // The two-character pieces of an alarm time.
      {"07", 7},        {"7:", 7},         {":3", 0},       {" 5", 5},       {"ab", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(ReadNumber("1E400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ReadNumber("1" + std::string(400, '0') + "E-5"), std::numeric_limits<double>::infinity());
}

// Ties go to the even neighbour, 2.5 to 2 but 3.5 to 4. Values out of range stop at the 16-bit
// limits.
TEST(RoundHalfEven, Table) {
  const struct {
    double v;
    int16_t r;
  } cases[] = {{2.5, 2},  {3.5, 4},   {0.5, 0},  {1.5, 2},   {2.4999, 2},  {2.5001, 3},
               {12, 12},  {-2.5, -2}, {1e30, 32767}, {-1e30, -32768}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.v), c.r) << c.v;
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
}

TEST(FormatNumber, BlankOrMinusBeforeAndBlankAfter) {
  EXPECT_EQ(FormatNumber(int16_t{12}), " 12 ");
  EXPECT_EQ(FormatNumber(int16_t{-5}), "-5 ");
  EXPECT_EQ(FormatNumber(int16_t{0}), " 0 ");
  EXPECT_EQ(FormatNumber(int16_t{-32768}), "-32768 ");
  EXPECT_EQ(FormatNumber(int16_t{7}), " 7 ");

  // Doubles lose the zero before the point, and their exponents are written with D.
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {3.5, " 3.5 "}, {12.0, " 12 "},  {0.5, " .5 "},     {-2.25, "-2.25 "}, {0.1, " .1 "},
      {1e20, " 1D+20 "}, {1e-5, " 1D-05 "}, {99.0, " 99 "}, {0.0, " 0 "},  {1.0 / 3, " .3333333333333333 "},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.v), c.text) << c.v;
}

}  // namespace
}  // namespace kesp
