// The 80×25 colour text screen: character cells with colours, a cursor and
// the current colours every print uses. Rows and columns count from 1.
// The model only keeps the cells; a TextOutput shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_output.h"

namespace kesp {

class TextScreen {
 public:
  TextScreen() { SwitchToText(); }

  // 80×25 colour text: the screen cleared, the cursor at row 1, column 1.
  void SwitchToText();
  // Foreground 0-31 (16-31 blinking), background 0-7; an omitted background
  // keeps the current one. Values out of range are reduced to them (fg mod
  // 32, bg mod 8), so a cell never holds a colour the palette lacks.
  void SetColour(int fg, std::optional<int> bg = std::nullopt);
  // An omitted row or column keeps its current value; positions off the
  // screen are brought back to its nearest edge.
  void MoveCursor(std::optional<int> row, std::optional<int> column);
  // Writes `text` (code page 437 bytes) at the cursor in the current colours.
  // Without line end the cursor ends just after the text; with line end at
  // column 1 of the next row. Text past column 80 goes on at column 1 of the
  // next row, and a line end on row 25 scrolls the screen up by one row.
  void Print(std::string_view text, bool lineEnd);
  void PrintLine(std::string_view text) { Print(text, true); }
  // Its decimal digits with a blank in front (a minus sign for negative
  // values) and a blank after, without line end.
  void PrintNumber(int16_t value);
  void PrintNumber(double value);
  // Every cell blank in the current background colour; cursor to row 1, column 1.
  void Clear();

  const TextCells& Cells() const { return cells_; }
  const TextCell& At(int row, int column) const { return cells_[Index(row, column)]; }
  // Row `row` as its bytes, all 80 of them.
  std::string RowText(int row) const;
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  int Foreground() const { return fg_; }
  int Background() const { return bg_; }

  void ShowOn(TextOutput& output) const { output.Show(cells_, row_, column_); }

 private:
  static std::size_t Index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kTextColumns + (column - 1));
  }
  void NewLine();

  TextCells cells_{};
  int row_ = 1, column_ = 1;
  uint8_t fg_ = 7, bg_ = 0;
};

}  // namespace kesp
