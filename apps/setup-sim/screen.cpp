/*
 * Keeps a grid of styled character cells in which a double-width character takes two neighbours:
 * the left cell holds the character, the right one is a blank marked Continuation. Fill and Put
 * call Clear before they overwrite a cell, so that no half of a wide character stays behind. Text
 * skips the continuation cells when it turns the rows into UTF-8.
 */
#include "screen.h"

#include "text.h"

namespace setupsim {

Screen::Screen(int columns, int rows)
    : columns_(columns < 1 ? 1 : columns), rows_(rows < 1 ? 1 : rows), cells_(static_cast<size_t>(columns_) * rows_) {}

void Screen::Clear(int row, int column) {
  Cell &cell = Mutable(row, column);
  // Overwriting a right half blanks the character to its left; overwriting a left half frees the
  // cell to its right.
  if (cell.Continuation && column > 0) {
    Mutable(row, column - 1).Ch = U' ';
  } else if (ColumnWidth(cell.Ch) == 2 && column + 1 < columns_) {
    Cell &right = Mutable(row, column + 1);
    right.Continuation = false;
    right.Ch = U' ';
  }
  cell.Continuation = false;
}

void Screen::Fill(int row, int column, int width, Style look, char32_t ch) {
  for (int i = 0; i < width; ++i) {
    if (!Inside(row, column + i)) continue;
    Clear(row, column + i);
    Cell &cell = Mutable(row, column + i);
    cell.Ch = ch;
    cell.Look = look;
  }
}

int Screen::Put(int row, int column, std::u32string_view text, Style look, int maxColumns) {
  if (row < 0 || row >= rows_) return 0;
  int limit = maxColumns < 0 ? columns_ - column : maxColumns;
  int used = 0;
  for (char32_t c : text) {
    int w = ColumnWidth(c);
    if (w == 0) continue;
    // The edge test holds even for a larger maxColumns, so at + 1 below stays inside the row.
    if (used + w > limit || column + used + w > columns_) break;
    int at = column + used;
    // Columns left of the screen are not drawn but still count in used.
    if (at >= 0) {
      Clear(row, at);
      Cell &cell = Mutable(row, at);
      cell.Ch = c;
      cell.Look = look;
      if (w == 2) {
        Clear(row, at + 1);
        Cell &right = Mutable(row, at + 1);
        right.Ch = U' ';
        right.Look = look;
        right.Continuation = true;
      }
    }
    used += w;
  }
  return used;
}

void Screen::Restyle(int row, int column, int width, Style look) {
  for (int i = 0; i < width; ++i) {
    if (Inside(row, column + i)) Mutable(row, column + i).Look = look;
  }
}

std::string Screen::Text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    std::u32string line;
    for (int c = 0; c < columns_; ++c) {
      const Cell &cell = At(r, c);
      if (!cell.Continuation) line.push_back(cell.Ch);
    }
    while (!line.empty() && line.back() == U' ') line.pop_back();
    out += ToUtf8(line);
    out += '\n';
  }
  return out;
}

}  // namespace setupsim
