/*
 * Checks the way from text cells to output: single CP437 bytes to UTF-8, a grid of cells to plain
 * or coloured lines, and the choice between the two. TextScreen::ShowOn hands the screen to a
 * receiver, here either TerminalText, which writes to a stdio stream, or ScriptTextCells, which
 * keeps the cells for later questions. The last test changes signal handlers of the whole process
 * and puts the old ones back at its end.
 */
#include <gtest/gtest.h>

#include <iconv.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "app/text_screen.h"
#include "platform/script/text_cells.h"
#include "platform/cp437.h"
#include "platform/sdl/terminal_text.h"

namespace kesp {
namespace {

// glibc's own IBM437 table is the reference for the bytes it maps to
// printable characters (32-126 and 128-255).
std::string Iconv437(uint8_t b) {
  // iconv_open takes the target encoding first and the source second.
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  // The "?" differs from "A", which is how the test below notices that the converter is absent and
  // skips.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  char in[1] = {static_cast<char>(b)};
  char out[8] = {};
  char* pin = in;
  char* pout = out;
  size_t inLeft = 1, outLeft = sizeof out;
  // iconv moves both pointers and lowers both counts, so it works on copies. A three-byte
  // character leaves 5 of the 8 output bytes, and 8 - 5 gives the length returned.
  iconv(cd, &pin, &inLeft, &pout, &outLeft);
  iconv_close(cd);
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437, MatchesTheSystemTable) {
  if (Iconv437('A') != "A") GTEST_SKIP() << "no IBM437 converter in this C library";
  for (int b = 32; b < 256; ++b) {
    // The next test fixes 127 as a printable sign, which the reference table does not have.
    if (b == 127) continue;
    EXPECT_EQ(Cp437ToUtf8(static_cast<uint8_t>(b)), Iconv437(static_cast<uint8_t>(b))) << b;
  }
}

TEST(Cp437, GraphicFormsOfTheControlBytes) {
  // Byte 0 becomes a blank, not an empty string, so the cell still takes up its column.
  EXPECT_STREQ(Cp437ToUtf8(0), " ");
  EXPECT_STREQ(Cp437ToUtf8(1), "☺");
  EXPECT_STREQ(Cp437ToUtf8(13), "♪");
  EXPECT_STREQ(Cp437ToUtf8(31), "▼");
  EXPECT_STREQ(Cp437ToUtf8(127), "⌂");
}

TEST(RenderTextCells, PlainTextTrimsBlankRowsAndTrailingBlanks) {
  TextScreen s;
  s.SetColour(10, 0);
  s.MoveCursor(2, 3);
  s.PrintLine("ab  ");
  s.MoveCursor(4, 1);
  s.Print("\xDB\xDC\xDF", false);
  s.MoveCursor(20, 1);  // the cursor row alone adds nothing
  // Row 1 is empty but stands above content, so it yields a bare line end. Row 2 keeps its two
  // leading blanks and loses the trailing ones, row 3 is empty again, and nothing is written after
  // row 4.
  EXPECT_EQ(RenderTextCells(s.Cells(), false), "\n  ab\n\n█▄▀\n");
  TextScreen empty;
  EXPECT_EQ(RenderTextCells(empty.Cells(), false), "");
}

TEST(RenderTextCells, ColourAttributesAndReset) {
  TextScreen s;
  s.SetColour(9, 0);
  s.Print("a", false);
  s.SetColour(29, 4);
  s.Print("b", false);
  s.SetColour(4, 1);
  s.Print(" ", false);  // a coloured background counts as content
  const std::string out = RenderTextCells(s.Cells(), true);
  // Colours use the PC bit order and are translated: 9 is bright blue, so 94. 29 is 16 + 13, blink
  // and bright magenta, so 5 and 95, and background 4 is red, so 41. Each sequence starts with 0,
  // which keeps the blink of b from reaching the next cell.
  EXPECT_EQ(out, "\x1b[0;94;40ma\x1b[0;5;95;41mb\x1b[0;31;44m \x1b[0m\n");
}

TEST(TerminalText, WritesTheRenderedScreen) {
  TextScreen s;
  s.PrintLine("hello");
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  TerminalText out(f, false);
  s.ShowOn(out);
  // A stream used for both needs a repositioning call between writing and reading; rewind also
  // goes back to the first byte.
  std::rewind(f);
  char buf[64] = {};
  const size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "hello\n");
}

// Colour needs all three: a terminal, NO_COLOR unset or empty, and a TERM that is not exactly
// "dumb". An unset TERM does not prevent it.
TEST(TerminalText, ColourOnlyForATerminalThatShowsIt) {
  struct Case {
    bool terminal;
    const char* noColour;
    const char* term;
    bool colour;
  };
  const Case cases[] = {
      {true, nullptr, "xterm-256color", true},
      {true, "", "xterm", true},        // an empty NO_COLOR does not count
      {true, nullptr, nullptr, true},
      {true, "1", "xterm", false},
      {true, nullptr, "dumb", false},   // shows escape sequences as text
      {true, "", "dumb", false},
      {true, nullptr, "dumber", true},
      {false, nullptr, "xterm", false},
  };
  for (const Case& c : cases) {
    // Streaming a null char pointer is undefined, so unset values are replaced by a word.
    EXPECT_EQ(TerminalWantsColour(c.terminal, c.noColour, c.term), c.colour)
        << "terminal " << c.terminal << " NO_COLOR " << (c.noColour ? c.noColour : "(unset)")
        << " TERM " << (c.term ? c.term : "(unset)");
  }
}

TEST(ScriptTextCells, KeepsTheShownScreen) {
  TextScreen s;
  s.MoveCursor(3, 5);
  s.PrintLine("kept  ");
  ScriptTextCells cells;
  EXPECT_EQ(cells.shownCount(), 0);
  s.ShowOn(cells);
  EXPECT_EQ(cells.shownCount(), 1);
  EXPECT_EQ(cells.RowText(3), "    kept");
  EXPECT_EQ(cells.At(3, 5).ch, 'k');
  // PrintLine on row 3 moved the cursor on to row 4, and ShowOn passes that position along with
  // the cells.
  EXPECT_EQ(cells.cursorRow(), 4);
  EXPECT_EQ(cells.PlainText(), "\n\n    kept\n");
}

}  // namespace
}  // namespace kesp

namespace kesp {
namespace {

// Does nothing; the test only compares its address.
void KeepSignal(int) {}

// Coloured output guards the terminal only while it writes: the program's
// own SIGINT and SIGTERM handlers (the window's, which end the player through
// its quit path) are in place before and after.
TEST(TerminalText, KeepsTheProgramsSignalHandlers) {
  struct sigaction mine {}, oldInt {}, oldTerm {};
  mine.sa_handler = KeepSignal;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGINT, &mine, &oldInt);
  sigaction(SIGTERM, &mine, &oldTerm);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // Colour is switched on because the guard around the output belongs to coloured writing.
  TerminalText text(out, true);
  TextScreen screen;
  screen.PrintLine("KESP");
  screen.ShowOn(text);
  struct sigaction now {};
  // A null new action only reads the current handler and changes nothing.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &KeepSignal);
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &KeepSignal);
  std::fclose(out);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

}  // namespace
}  // namespace kesp
