// The picture setup-sim shows: a grid of character cells with a style each.
// The terminal draws it in colour; the text form (Text()) is what --screen
// prints, so a script sees the same characters a person does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace setupsim {

enum class Style : uint8_t {
  Normal,
  TitleBar,
  Tab,
  TabActive,
  FormTitle,
  Frame,
  Statement,
  Subtitle,
  Selected,
  Grayed,
  Value,
  Help,
  Legend,
  LegendKey,
  Box,
  BoxSelected,
  Field,
  Hint,
};

struct Cell {
  char32_t Ch = U' ';
  Style Look = Style::Normal;
  bool Continuation = false;  // the right half of a wide character
};

class Screen {
 public:
  Screen(int columns, int rows);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  const Cell &At(int row, int column) const { return cells_[static_cast<size_t>(row) * columns_ + column]; }

  // Blanks `width` cells from (row, column) in a style (clipped).
  void Fill(int row, int column, int width, Style look, char32_t ch = U' ');
  // Writes text from (row, column), at most `maxColumns` columns (-1: to the
  // right edge); a wide character that does not fit is left out. Returns
  // the columns written.
  int Put(int row, int column, std::u32string_view text, Style look, int maxColumns = -1);
  // Sets the style of cells without changing their characters.
  void Restyle(int row, int column, int width, Style look);

  // One line per row, in UTF-8, trailing blanks removed, each ended by '\n'.
  std::string Text() const;

 private:
  bool Inside(int row, int column) const { return row >= 0 && row < rows_ && column >= 0 && column < columns_; }
  Cell &Mutable(int row, int column) { return cells_[static_cast<size_t>(row) * columns_ + column]; }
  void Clear(int row, int column);  // un-pairs a wide character that covers the cell

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
};

}  // namespace setupsim
