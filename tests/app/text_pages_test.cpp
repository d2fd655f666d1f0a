/*
 * Compares the text pages that TextPages draws on a TextScreen, cell by cell, in both characters
 * and colours. Rows and columns count from 1 on a grid of 25 by 80, and frame and block characters
 * are given as CP437 codes. The cursor left behind is checked too, because pages follow one
 * another: the title ends on row 16, and the info lines drawn after it fill rows 17 to 22.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/text_pages.h"
#include "tests/app/screen_helpers.h"

namespace kesp {
namespace {

using testing::Bytes;
using testing::Colours;
using testing::Span;
using testing::Trimmed;
using Cells = std::set<int>;

// The bar of rows 1 and 14: dots in columns 6-23 and 56-73, shades between.
void ExpectBar(const TextScreen& s, int row) {
  for (int c = 1; c <= 80; ++c) {
    const TextCell& cell = s.At(row, c);
    const bool dots = (c >= 6 && c <= 23) || (c >= 56 && c <= 73);
    if (dots) {
      // Even columns hold the lower half block in 10 and odd ones the upper half block in 9, so
      // the dots zigzag: column 6 is 220, column 7 is 223.
      EXPECT_EQ(cell.ch, c % 2 == 0 ? 220 : 223) << row << "," << c;
      EXPECT_EQ(cell.fg, c % 2 == 0 ? 10 : 9) << row << "," << c;
    } else if (c < 24 || c > 55) {
      // Columns 24 to 55 are left out here because the shades are compared as one string below.
      EXPECT_EQ(cell.ch, ' ') << row << "," << c;
    }
  }
  // Three steps of four cells up, eight full blocks and three steps down make 12 + 8 + 12 = 32
  // cells, columns 24 to 55.
  const std::string shades = Bytes({176, 176, 176, 176, 177, 177, 177, 177, 178, 178, 178, 178,
                                    219, 219, 219, 219, 219, 219, 219, 219, 178, 178, 178, 178,
                                    177, 177, 177, 177, 176, 176, 176, 176});
  EXPECT_EQ(Span(s, row, 24, 32), shades);
  EXPECT_EQ(Colours(s, row, 24, 32), Cells{12});
}

TEST(TitleScreen, Cells) {
  TextScreen s;
  // Starts from a used screen in other colours, so that the checks below fail if the page does not
  // clear it and set its own.
  s.SetColour(3, 5);
  s.PrintLine("left over");
  int timerOffCalls = 0;
  TextPages screens(s, [&] { ++timerOffCalls; });
  screens.ShowTitleScreen();
  EXPECT_EQ(timerOffCalls, 1);

  ExpectBar(s, 1);
  ExpectBar(s, 14);

  // The runs are the horizontal lines of the two frames. With a corner at each end they are 41 and
  // 53 cells wide, so the first covers columns 19 to 59 and the second 14 to 66.
  const std::string h39(39, '\xC4'), h51(51, '\xC4');
  EXPECT_EQ(Trimmed(s, 2), std::string(18, ' ') + "\xDA" + h39 + "\xBF");
  EXPECT_EQ(Span(s, 3, 19, 41), "\xB3 VORANTIS CD Audio Music Player ver2.1 \xB3");
  EXPECT_EQ(Trimmed(s, 4), std::string(18, ' ') + "\xC0" + h39 + "\xD9");
  EXPECT_EQ(Colours(s, 2, 19, 41), Cells{10});
  // The title's 37 characters stand between a blank and the frame on each side, so they begin at
  // column 21.
  EXPECT_EQ(Colours(s, 3, 21, 37), Cells{15});
  EXPECT_EQ(s.At(3, 19).fg, 10);

  for (int row = 5; row <= 9; ++row) {
    const std::string line = s.RowText(row);
    // The logo is 47 wide and 80 - 47 leaves 33 blanks. substr counts from 0, so position 47 is
    // column 48.
    EXPECT_EQ(line.substr(47), std::string(33, ' ')) << row;
    EXPECT_EQ(std::strlen(kLogoLines[row - 5]), 47u) << row;
    EXPECT_EQ(line.substr(0, 47), kLogoLines[row - 5]) << row;
    for (int c = 1; c <= 47; ++c) {
      const int ch = s.At(row, c).ch;
      EXPECT_TRUE(ch == ' ' || ch == 219 || ch == 220 || ch == 223) << row << "," << c;
      // The foreground of a blank cell cannot be seen, so it is not fixed here.
      if (ch != ' ') {
        EXPECT_EQ(s.At(row, c).fg, 14) << row << "," << c;
      }
    }
  }

  EXPECT_EQ(Span(s, 10, 14, 53), "\xDA" + h51 + "\xBF");
  EXPECT_EQ(s.At(11, 14).ch, 179);
  EXPECT_EQ(s.At(11, 66).ch, 179);
  // 195 and 180 are the left and right junctions of a line that crosses the frame on row 12.
  EXPECT_EQ(s.At(12, 14).ch, 195);
  EXPECT_EQ(s.At(12, 66).ch, 180);
  EXPECT_EQ(Span(s, 13, 14, 53), "\xC0" + h51 + "\xD9");
  EXPECT_EQ(Colours(s, 10, 14, 53), Cells{14});
  EXPECT_EQ(s.At(12, 14).fg, 14);

  // The first credit line from column 15, its name part in 9, inside the frame.
  const std::string lead = kCreditLead, name = kCreditName;
  // The frame has 51 cells inside, columns 15 to 65; a longer credit would overwrite its right
  // side.
  EXPECT_LE(lead.size() + name.size(), 51u);
  EXPECT_EQ(Span(s, 11, 15, static_cast<int>(lead.size())), lead);
  EXPECT_EQ(Colours(s, 11, 15, static_cast<int>(lead.size())), Cells{15});
  const int nameColumn = 15 + static_cast<int>(lead.size());
  EXPECT_EQ(Span(s, 11, nameColumn, static_cast<int>(name.size())), name);
  EXPECT_EQ(Colours(s, 11, nameColumn, static_cast<int>(name.size())), Cells{9});
  // The second over the junction row from column 32, blinking light magenta.
  const std::string second = kCreditSecond;
  // The last character may stand in column 65 at most, as 66 holds the junction.
  EXPECT_LE(32 + static_cast<int>(second.size()) - 1, 65);
  EXPECT_EQ(Span(s, 12, 32, static_cast<int>(second.size())), second);
  // 29 is 13 plus 16, the part of a foreground that means blinking.
  EXPECT_EQ(Colours(s, 12, 32, static_cast<int>(second.size())), Cells{29});
  // Column 31 still shows the line, so the text replaces only the cells it needs.
  EXPECT_EQ(s.At(12, 31).ch, 196);

  EXPECT_EQ(Trimmed(s, 15), "");
  EXPECT_EQ(s.CursorRow(), 16);
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.Foreground(), 9);
  EXPECT_EQ(s.Background(), 0);
  EXPECT_EQ(s.At(25, 80), (TextCell{' ', 7, 0})) << "cleared in colour 7 on 0";
}

// The callback may be left out; the page must still be drawn to its end, with the cursor on row
// 16.
TEST(TitleScreen, WithoutATimerEventNothingIsSwitchedOff) {
  TextScreen s;
  TextPages screens(s);
  screens.ShowTitleScreen();
  EXPECT_EQ(s.CursorRow(), 16);
}

TEST(InfoLines, RowsAndColours) {
  TextScreen s;
  TextPages screens(s);
  // The info lines are placed from the cursor, so the title has to be drawn first to bring them to
  // row 17.
  screens.ShowTitleScreen();
  screens.ShowInfoLines();
  const char* lines[] = {"          Play it very easy & very fun with a mouse !",
                         "          If you want to know how to use a keyboard for this CDplayer,",
                         "          So, you must to read the file -- README.EXE",
                         "          Good Luck to you !"};
  EXPECT_EQ(Trimmed(s, 16), "");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Trimmed(s, 17 + i), lines[i]);
    // Ten blanks lead each line, so the colour check starts at column 11 and is ten cells shorter
    // than the line.
    EXPECT_EQ(Colours(s, 17 + i, 11, static_cast<int>(std::strlen(lines[i])) - 10), Cells{11});
  }
  EXPECT_EQ(Trimmed(s, 21), "");
  EXPECT_EQ(Trimmed(s, 22), std::string(21, ' ') + kMakerLine);
  EXPECT_EQ(Colours(s, 22, 22, static_cast<int>(std::strlen(kMakerLine))), Cells{10});
  EXPECT_EQ(Trimmed(s, 23), "");
  EXPECT_EQ(s.CursorRow(), 24);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(HelpScreen, TextsAndColours) {
  TextScreen s;
  TextPages screens(s);
  screens.ShowHelpScreen();
  const struct {
    const char* text;
    int colour;
  } rows[] = {
      {"          Usege:  KESP [options]", 10},
      {"          options are:", 10},
      {"               /P          Run KESP but do not stop the playing song", 10},
      {"               /S          Stop the playing song", 10},
      {"               number      Play the song of this number at once", 10},
      {"                           EXAMPLE:  KESP 12", 7},
      {"               /? /H       This help. if you want to know how to use", 10},
      {"                           KESP please read README.EXE", 10},
  };
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Trimmed(s, 16 + i), rows[i].text) << 16 + i;
    const std::string t = rows[i].text;
    // find_first_not_of counts from 0 and the screen from 1.
    const int from = static_cast<int>(t.find_first_not_of(' ')) + 1;
    // The last row changes colour part way: 27 blanks and the 17 characters of "KESP please read "
    // end at column 44, and the file name follows in 12 from 45 to 54.
    const int to = i == 7 ? 44 : static_cast<int>(t.size());
    EXPECT_EQ(Colours(s, 16 + i, from, to - from + 1), Cells{rows[i].colour}) << 16 + i;
  }
  EXPECT_EQ(Colours(s, 23, 45, 10), Cells{12}) << "README.EXE";
  EXPECT_EQ(s.CursorRow(), 24);
  EXPECT_EQ(s.Foreground(), 7);
}

TEST(NoDriverMessage, StandsBelowTheTitle) {
  TextScreen s;
  TextPages screens(s);
  screens.ShowNoDriverMessage();
  // The test does not draw the title itself, so the call alone has to bring the message to row 16.
  EXPECT_EQ(Trimmed(s, 16), "please run MSCDEX.EXE first.");
  EXPECT_EQ(Colours(s, 16, 1, 28), Cells{9});
  EXPECT_EQ(s.CursorRow(), 17);
  for (int row = 17; row <= 25; ++row) EXPECT_EQ(Trimmed(s, row), "") << row;
}

}  // namespace
}  // namespace kesp
