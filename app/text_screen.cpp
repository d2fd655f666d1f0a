/*
 * Writes coloured characters into a fixed grid of cells at a cursor that moves along. Numbers are
 * formatted first and take the same path as text. Row and column stay on the screen between calls,
 * since cells are indexed from them unchecked.
 */
#include "app/text_screen.h"

#include <algorithm>

#include "platform/basic_numbers.h"

namespace kesp {

void TextScreen::SwitchToText() { Clear(); }

void TextScreen::SetColour(int fg, std::optional<int> bg) {
  // C++ remainders keep the sign, so -1 stays -1, then becomes 31.
  fg_ = static_cast<uint8_t>(((fg % 32) + 32) % 32);
  if (bg) bg_ = static_cast<uint8_t>(((*bg % 8) + 8) % 8);
}

void TextScreen::MoveCursor(std::optional<int> row, std::optional<int> column) {
  if (row) row_ = std::clamp(*row, 1, kTextRows);
  if (column) column_ = std::clamp(*column, 1, kTextColumns);
}

void TextScreen::NewLine() {
  column_ = 1;
  if (row_ < kTextRows) {
    ++row_;
    return;
  }
  // Copying forwards suits this overlap: each row moves up before it is overwritten.
  std::copy(cells_.begin() + kTextColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kTextColumns, cells_.end(), TextCell{' ', fg_, bg_});
}

void TextScreen::Print(std::string_view text, bool lineEnd) {
  for (char c : text) {
    // Wrapping waits for another character, so 80 from column 1 plus a line end advance one row,
    // not two.
    if (column_ > kTextColumns) NewLine();
    cells_[Index(row_, column_)] = TextCell{static_cast<uint8_t>(c), fg_, bg_};
    ++column_;
  }
  if (lineEnd) {
    NewLine();
  } else if (column_ > kTextColumns) {
    // Brings column 81 back to 1; on row 25 this already scrolls.
    NewLine();
  }
}

void TextScreen::PrintNumber(int16_t value) { Print(FormatNumber(value), false); }

void TextScreen::PrintNumber(double value) { Print(FormatNumber(value), false); }

void TextScreen::Clear() {
  cells_.fill(TextCell{' ', fg_, bg_});
  row_ = 1;
  column_ = 1;
}

std::string TextScreen::RowText(int row) const {
  std::string s;
  for (int c = 1; c <= kTextColumns; ++c) s.push_back(static_cast<char>(At(row, c).ch));
  return s;
}

}  // namespace kesp
