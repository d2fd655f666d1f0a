/*
 * Keeps a copy of the last screen shown and reads it back as text.
 */
#include "platform/script/text_cells.h"

namespace kesp {

void ScriptTextCells::Show(const TextCells& cells, int cursorRow, int cursorColumn) {
  cells_ = cells;
  cursorRow_ = cursorRow;
  cursorColumn_ = cursorColumn;
  ++shown_;
}

std::string ScriptTextCells::RowText(int row) const {
  std::string s;
  for (int c = 1; c <= kTextColumns; ++c) s.push_back(static_cast<char>(At(row, c).ch));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string ScriptTextCells::PlainText() const {
  int lastRow = 0;
  for (int r = 1; r <= kTextRows; ++r) {
    // Blank rows between filled ones survive: text in rows 1 and 3 alone gives three lines, the
    // second empty.
    if (!RowText(r).empty()) lastRow = r;
  }
  std::string out;
  for (int r = 1; r <= lastRow; ++r) out += RowText(r) + "\n";
  return out;
}

}  // namespace kesp
