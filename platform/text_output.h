// The text screen service: shows the finished 80×25 cell screen. The cells
// themselves (app/) know nothing of terminals; the service only presents what
// it is given, the way the display service presents a finished frame.
#pragma once

#include <array>
#include <cstdint>

namespace kesp {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

// One character cell: a code page 437 byte and its colours. Foreground 0-15
// is the 16-colour text palette, 16-31 the same colours blinking; background
// is 0-7.
struct TextCell {
  uint8_t ch = ' ';
  uint8_t fg = 7;
  uint8_t bg = 0;
  bool operator==(const TextCell&) const = default;
};

// Row r (1-25), column c (1-80) is cells[(r - 1) * 80 + (c - 1)].
using TextCells = std::array<TextCell, kTextColumns * kTextRows>;

class TextOutput {
 public:
  virtual ~TextOutput() = default;

  // Shows the screen as it now stands, with the cursor at (cursorRow,
  // cursorColumn), both counted from 1.
  virtual void Show(const TextCells& cells, int cursorRow, int cursorColumn) = 0;
};

}  // namespace kesp
