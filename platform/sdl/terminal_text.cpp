#include "platform/sdl/terminal_text.h"

#include "platform/cp437.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kesp {

namespace {

// The text palette's order (black, blue, green, cyan, red, magenta, brown,
// grey) differs from ANSI's (black, red, green, yellow, blue, magenta, cyan,
// white) in where red and blue stand.
constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Attributes(const TextCell& c) {
  const int fg = c.fg & 15;
  const int fgCode = (fg < 8 ? 30 : 90) + kAnsiOrder[fg & 7];
  std::string s = "\x1b[0;";
  if (c.fg & 16) s += "5;";
  s += std::to_string(fgCode) + ";" + std::to_string(40 + kAnsiOrder[c.bg & 7]) + "m";
  return s;
}

bool Visible(const TextCell& c, bool colour) {
  return (c.ch != ' ' && c.ch != 0 && c.ch != 0xFF) || (colour && (c.bg & 7) != 0);
}

void ResetAndRaise(int sig) {
  static const char kReset[] = "\x1b[0m";
  // write() is safe in a signal handler; its result cannot be acted on here.
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace


std::string RenderTextCells(const TextCells& cells, bool colour) {
  const auto cell = [&](int r, int c) -> const TextCell& { return cells[r * kTextColumns + c]; };
  const auto lastVisible = [&](int r) {
    int last = -1;
    for (int c = 0; c < kTextColumns; ++c) {
      if (Visible(cell(r, c), colour)) last = c;
    }
    return last;
  };
  int lastRow = -1;
  for (int r = 0; r < kTextRows; ++r) {
    if (lastVisible(r) >= 0) lastRow = r;
  }

  std::string out;
  for (int r = 0; r <= lastRow; ++r) {
    const int end = lastVisible(r);
    std::string previous;
    for (int c = 0; c <= end; ++c) {
      if (colour) {
        std::string a = Attributes(cell(r, c));
        if (a != previous) out += a;
        previous = std::move(a);
      }
      out += Cp437ToUtf8(cell(r, c).ch);
    }
    if (colour && end >= 0) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

bool TerminalWantsColour(bool isTerminal, const char* noColour, const char* term) {
  if (!isTerminal) return false;
  if (noColour != nullptr && noColour[0] != '\0') return false;
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

TerminalText TerminalText::ForStdout() {
  const bool colour =
      TerminalWantsColour(isatty(STDOUT_FILENO), std::getenv("NO_COLOR"), std::getenv("TERM"));
  return TerminalText(stdout, colour);
}

void TerminalText::Show(const TextCells& cells, int, int) {
  const std::string text = RenderTextCells(cells, colour_);
  // While coloured text is being written, an interrupt resets the terminal's
  // attributes before the program ends. Only then: the rest of the time the
  // program's own handlers (the window's, which end it through its quit path)
  // stay in charge.
  struct sigaction reset {}, oldInt {}, oldTerm {};
  if (colour_) {
    reset.sa_handler = ResetAndRaise;
    sigemptyset(&reset.sa_mask);
    sigaction(SIGINT, &reset, &oldInt);
    sigaction(SIGTERM, &reset, &oldTerm);
  }
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
  if (colour_) {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
  }
}

}  // namespace kesp
