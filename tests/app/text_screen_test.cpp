/*
 * Fixes the rules of TextScreen that the pages rely on: a grid of 25 rows by 80 columns counted
 * from 1, a cursor that printing moves along, and current colours that apply to what is printed
 * next. Each test begins with a new screen, which has the cursor at the top left and blank cells
 * in 7 on 0.
 */
#include <gtest/gtest.h>

#include "app/text_screen.h"
#include "tests/app/screen_helpers.h"

namespace kesp {
namespace {

using testing::Span;

TEST(TextScreen, PrintMovesTheCursorAndUsesTheCurrentColours) {
  TextScreen s;
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorColumn(), 1);
  s.SetColour(14, 1);
  s.Print("abc", false);
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorColumn(), 4);
  s.SetColour(12);  // background kept
  s.PrintLine("de");
  EXPECT_EQ(s.CursorRow(), 2);
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(Span(s, 1, 1, 6), "abcde ");
  EXPECT_EQ(s.At(1, 1), (TextCell{'a', 14, 1}));
  EXPECT_EQ(s.At(1, 4), (TextCell{'d', 12, 1}));
  // Ending a line moves the cursor but does not fill the rest of the row with the current colours.
  EXPECT_EQ(s.At(1, 6), (TextCell{' ', 7, 0})) << "untouched cell";
}

TEST(TextScreen, MoveCursorKeepsAnOmittedPart) {
  TextScreen s;
  s.MoveCursor(5, 10);
  s.MoveCursor(std::nullopt, 30);
  EXPECT_EQ(s.CursorRow(), 5);
  EXPECT_EQ(s.CursorColumn(), 30);
  s.MoveCursor(7, std::nullopt);
  EXPECT_EQ(s.CursorRow(), 7);
  EXPECT_EQ(s.CursorColumn(), 30);
  s.MoveCursor(0, 200);  // off the screen: brought to its edge
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorColumn(), 80);
}

TEST(TextScreen, PrintNumberAfterText) {
  TextScreen s;
  s.Print("Now playing NO.", false);
  s.PrintNumber(int16_t{7});
  s.Print("|", false);
  // A number that is not negative has a blank where the sign would stand, and a blank follows each
  // number, so 7 prints as " 7 ".
  EXPECT_EQ(Span(s, 1, 1, 19), "Now playing NO. 7 |");
  s.MoveCursor(2, 1);
  s.PrintNumber(int16_t{-5});
  s.PrintNumber(3.5);
  // "-5 " takes three cells and " 3.5 " five, which leaves the cursor in column 9.
  EXPECT_EQ(Span(s, 2, 1, 9), "-5  3.5  ");
  EXPECT_EQ(s.CursorColumn(), 9);
}

TEST(TextScreen, ClearUsesTheBackgroundAndHomesTheCursor) {
  TextScreen s;
  s.PrintLine("x");
  s.SetColour(3, 4);
  s.Clear();
  EXPECT_EQ(s.At(1, 1), (TextCell{' ', 3, 4}));
  EXPECT_EQ(s.At(25, 80), (TextCell{' ', 3, 4}));
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(TextScreen, LongTextWrapsAndTheLastRowScrolls) {
  TextScreen s;
  // a and b fill columns 79 and 80, so c has to go on at the start of row 2.
  s.MoveCursor(1, 79);
  s.Print("abc", false);
  EXPECT_EQ(Span(s, 1, 79, 2), "ab");
  EXPECT_EQ(Span(s, 2, 1, 1), "c");
  EXPECT_EQ(s.CursorRow(), 2);
  EXPECT_EQ(s.CursorColumn(), 2);

  s.MoveCursor(25, 1);
  s.PrintLine("bottom");
  EXPECT_EQ(s.CursorRow(), 25);
  // The line end on row 25 moves every row up by one: "bottom" goes to 24, the c of row 2 goes to
  // 1, and row 25 is blank again.
  EXPECT_EQ(Span(s, 24, 1, 6), "bottom");
  EXPECT_EQ(Span(s, 1, 1, 1), "c") << "the first row scrolled away";
  EXPECT_EQ(Span(s, 25, 1, 6), "      ");
}

TEST(TextScreen, ColoursAreHeldInRange) {
  TextScreen s;
  s.SetColour(29, 7);
  EXPECT_EQ(s.Foreground(), 29);
  EXPECT_EQ(s.Background(), 7);
  // Values above the range wrap instead of stopping at the limit: 33 - 32 and 9 - 8 both give 1.
  // 29 stays, so the blink part of a foreground is kept.
  s.SetColour(33, 9);
  EXPECT_EQ(s.Foreground(), 1);
  EXPECT_EQ(s.Background(), 1);
}

}  // namespace
}  // namespace kesp
