// The text screen on the terminal: the rows of the cell screen that hold
// something, written to a stream once the screen is shown. With colour, each
// cell's colours as ANSI attributes (blinking for foreground 16-31); without,
// plain text with the trailing blanks of each row cut off. Code page 437
// bytes are written as their Unicode characters in UTF-8 either way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/text_output.h"

namespace kesp {

// The terminal form of a cell screen: the rows up to the last one that holds
// anything (a character other than a blank, or in colour a background other
// than black), each ended by a line feed. In colour every line ends with the
// attributes reset.
std::string RenderTextCells(const TextCells& cells, bool colour);

// Whether a screen goes out in colour: only to a terminal, and not when
// NO_COLOR is set to anything but the empty string or TERM is "dumb" (a
// terminal that shows escape sequences as text). Either variable may be null.
bool TerminalWantsColour(bool isTerminal, const char* noColour, const char* term);

class TerminalText : public TextOutput {
 public:
  // Writes to `out` (not owned; it must outlive the renderer).
  TerminalText(std::FILE* out, bool colour) : out_(out), colour_(colour) {}

  // Colour as TerminalWantsColour says for stdout and the environment.
  static TerminalText ForStdout();

  // Writes the screen. With colour, SIGINT and SIGTERM reset the terminal's
  // attributes before the program ends while it writes, so an interrupted
  // screen never leaves the shell coloured; the handlers the program had are
  // back afterwards.
  void Show(const TextCells& cells, int cursorRow, int cursorColumn) override;

  bool colour() const { return colour_; }

 private:
  std::FILE* out_;
  bool colour_;
};

}  // namespace kesp
