// Reading a text screen in tests: spans of a row and the colours of a span.
#pragma once

#include <set>
#include <string>

#include "app/text_screen.h"

namespace kesp::testing {

// `length` characters of row `row` from column `column`.
inline std::string Span(const TextScreen& s, int row, int column, int length) {
  return s.RowText(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
}

// Row `row` without its trailing blanks.
inline std::string Trimmed(const TextScreen& s, int row) {
  std::string t = s.RowText(row);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// The foreground colours of the cells of a span.
inline std::set<int> Colours(const TextScreen& s, int row, int column, int length) {
  std::set<int> out;
  for (int c = column; c < column + length; ++c) out.insert(s.At(row, c).fg);
  return out;
}

inline std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

}  // namespace kesp::testing
