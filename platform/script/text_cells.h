// The scripted text screen: keeps the cells of the last screen shown so that a
// test or the replay log can read them.
#pragma once

#include <string>

#include "platform/text_output.h"

namespace kesp {

class ScriptTextCells : public TextOutput {
 public:
  void Show(const TextCells& cells, int cursorRow, int cursorColumn) override;

  // How many times a screen was shown; 0 while none was.
  int shownCount() const { return shown_; }
  const TextCells& cells() const { return cells_; }
  const TextCell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * kTextColumns + (column - 1))];
  }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }

  // Row `row` (1-25) as its code page 437 bytes without trailing blanks.
  std::string RowText(int row) const;
  // The whole screen as plain text: every row up to the last that holds a
  // character, without trailing blanks, each ended by a line feed; code page
  // 437 bytes stay as they are.
  std::string PlainText() const;

 private:
  TextCells cells_{};
  int cursorRow_ = 1, cursorColumn_ = 1;
  int shown_ = 0;
};

}  // namespace kesp
