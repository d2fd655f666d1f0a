/*
 * Paints the fixed text screens: the title with its bars, frames and logo, and the help,
 * information and error texts printed below it. ShowTitleScreen leaves graphics, clears the screen
 * and draws from top to bottom, leaving the cursor at row 16, column 1. The help and error screens
 * call it themselves, while ShowInfoLines relies on its caller having done so. Colour and cursor
 * are state kept in screen_, so the order of the calls decides where and how each text appears.
 */
#include "app/text_pages.h"

#include <string>

namespace kesp {

namespace {

// Characters of code page 437, written as escapes so that each is one byte and a string's length
// equals its width in columns.
constexpr char kLightShade = '\xB0';
constexpr char kMediumShade = '\xB1';
constexpr char kDarkShade = '\xB2';
constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalf = '\xDC';
constexpr char kUpperHalf = '\xDF';
constexpr char kVertical = '\xB3';
constexpr char kHorizontal = '\xC4';
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kLeftJunction = '\xC3';
constexpr char kRightJunction = '\xB4';

}  // namespace

// "KESP" in block letters, 10 columns a letter with two blanks between.
const char* const kLogoLines[5] = {
    " \xDB\xDB    \xDC\xDB\xDB\xDF  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  "
    "\xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDC",
    " \xDB\xDB  \xDC\xDB\xDB\xDF    \xDB\xDB          \xDB\xDB          \xDB\xDB      \xDB\xDB",
    " \xDB\xDB\xDB\xDB\xDB       \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB    "
    "\xDF\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDC  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDF",
    " \xDB\xDB  \xDF\xDB\xDB\xDC    \xDB\xDB                  \xDB\xDB  \xDB\xDB        ",
    " \xDB\xDB    \xDF\xDB\xDB\xDC  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  "
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDF  \xDB\xDB        ",
};

const char kCreditLead[] = "    Programmed and designed by ";
const char kCreditName[] = "the KESP project";
const char kCreditSecond[] = " (C) 2026 the KESP developers ";
const char kMakerLine[] = "KESP CD player -- made by the KESP project";

// Fills columns 6 to 73 of one row: 18 dots, 32 shaded cells, 18 dots. The cursor ends at the
// start of the next row, and the current colour is the last dot's.
void TextPages::DrawBar(int row) {
  // Each character is placed by moving the cursor to it and printing it with
  // line end, as the bar was always drawn.
  const auto put = [&](int column, int colour, char c) {
    screen_.SetColour(colour);
    screen_.MoveCursor(row, column);
    screen_.PrintLine(std::string(1, c));
  };
  const auto dots = [&](int from) {
    for (int column = from; column <= from + 17; ++column) {
      // Even columns get a green lower half and odd ones a blue upper half, which makes the dots
      // zigzag.
      if (column % 2 == 0) {
        put(column, kLightGreen, kLowerHalf);
      } else {
        put(column, kLightBlue, kUpperHalf);
      }
    }
  };
  dots(6);
  // The runs add up to 4+4+4+8+4+4+4 = 32 characters, exactly the columns 24 to 55 left between
  // the two groups of dots; a changed run length would leave a gap or be overdrawn.
  const std::string shades = std::string(4, kLightShade) + std::string(4, kMediumShade) +
                             std::string(4, kDarkShade) + std::string(8, kFullBlock) +
                             std::string(4, kDarkShade) + std::string(4, kMediumShade) +
                             std::string(4, kLightShade);
  for (std::size_t i = 0; i < shades.size(); ++i) put(24 + static_cast<int>(i), kLightRed, shades[i]);
  dots(56);
}

// `inner` is the width between the sides, so the frame takes inner + 2 columns. It is 3 rows high,
// or 4 with the junction row, which is then the third. The second row is written with blanks, so
// its text has to be printed after the frame.
void TextPages::DrawFrame(int top, int column, int inner, bool junction) {
  const std::string line(static_cast<std::size_t>(inner), kHorizontal);
  const auto row = [&](int r, char left, const std::string& middle, char right) {
    screen_.MoveCursor(r, column);
    screen_.PrintLine(left + middle + right);
  };
  int r = top;
  row(r++, kTopLeft, line, kTopRight);
  row(r++, kVertical, std::string(static_cast<std::size_t>(inner), ' '), kVertical);
  if (junction) row(r++, kLeftJunction, line, kRightJunction);
  row(r, kBottomLeft, line, kBottomRight);
}

void TextPages::ShowTitleScreen() {
  // Has to come before any text: the callback Player passes in stops the timer event and takes the
  // display out of graphics mode.
  if (timerOff_) timerOff_();
  screen_.SwitchToText();
  screen_.SetColour(kGrey, 0);
  screen_.Clear();

  DrawBar(1);
  screen_.SetColour(kLightGreen);
  // Covers rows 2 to 4 and columns 19 to 59; the 37 characters of the title, from column 21, leave
  // one blank inside each side.
  DrawFrame(2, 19, 39, false);
  screen_.SetColour(kWhite);
  screen_.MoveCursor(3, 21);
  screen_.PrintLine("VORANTIS CD Audio Music Player ver2.1");
  // Steps over the frame's bottom edge in row 4, so that the five logo lines fill rows 5 to 9,
  // right above the next frame.
  screen_.PrintLine("");

  screen_.SetColour(kYellow);
  for (const char* line : kLogoLines) screen_.PrintLine(line);

  DrawFrame(10, 14, 51, true);
  screen_.SetColour(kWhite);
  screen_.MoveCursor(11, 15);
  screen_.Print(kCreditLead, false);
  screen_.SetColour(kLightBlue);
  screen_.PrintLine(kCreditName);
  // Printed over the frame's junction row.
  screen_.SetColour(kBlinkingLightMagenta);
  screen_.MoveCursor(12, 32);
  screen_.PrintLine(kCreditSecond);

  // Column 73 is odd, so this bar leaves light blue as the current colour, which the error
  // messages then print in.
  DrawBar(14);
  screen_.PrintLine("");
}

// After the title screen these lines take rows 16 to 23, with the maker line in row 22, the same
// row as on the number path.
void TextPages::ShowInfoLines() {
  screen_.PrintLine("");
  screen_.SetColour(kLightCyan);
  screen_.PrintLine("          Play it very easy & very fun with a mouse !");
  screen_.PrintLine("          If you want to know how to use a keyboard for this CDplayer,");
  screen_.PrintLine("          So, you must to read the file -- README.EXE");
  screen_.PrintLine("          Good Luck to you !");
  screen_.SetColour(kLightGreen);
  screen_.PrintLine("");
  screen_.MoveCursor(std::nullopt, 22);
  screen_.PrintLine(kMakerLine);
  screen_.PrintLine("");
}

// The eight lines printed here take rows 16 to 23, below the title.
void TextPages::ShowHelpScreen() {
  ShowTitleScreen();
  screen_.SetColour(kLightGreen);
  screen_.PrintLine("          Usege:  KESP [options]");
  screen_.PrintLine("          options are:");
  screen_.PrintLine("               /P          Run KESP but do not stop the playing song");
  screen_.PrintLine("               /S          Stop the playing song");
  screen_.PrintLine("               number      Play the song of this number at once");
  screen_.SetColour(kGrey);
  screen_.PrintLine("                           EXAMPLE:  KESP 12");
  screen_.SetColour(kLightGreen);
  screen_.PrintLine("               /? /H       This help. if you want to know how to use");
  // Printed without a line end so that the file name can follow on the same row in another colour.
  screen_.Print("                           KESP please read ", false);
  screen_.SetColour(kLightRed);
  screen_.PrintLine("README.EXE");
  screen_.SetColour(kGrey);
}

void TextPages::ShowNoDriverMessage() {
  ShowTitleScreen();
  // Stands at row 16, column 1, in the colour the title screen leaves.
  screen_.PrintLine("please run MSCDEX.EXE first.");
}

void TextPages::ShowDriveBusyMessage() {
  ShowTitleScreen();
  screen_.PrintLine("the drive service is busy, please try again.");
}

}  // namespace kesp
