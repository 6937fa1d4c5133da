/*
 * Draws the Setup screen and the frames of pop-up boxes straight from a SetupView, keeping no
 * state of its own between calls. All column and row positions of the main screen come from one
 * layout computed anew from the screen size, so a resized screen needs no further care. Statements
 * are first wrapped to their columns, which gives their heights; scrolling is then worked out in
 * rows but stored as the index of the top statement, which the caller keeps and passes back in.
 * Later drawing paints over earlier drawing, so the order of the steps matters.
 */
#include "setup_view.h"

#include <algorithm>

#include "text.h"

namespace setupsim {
namespace {

constexpr char32_t kHorizontal = U'\u2500';
constexpr char32_t kVertical = U'\u2502';
constexpr char32_t kTopLeft = U'\u250C';
constexpr char32_t kTopRight = U'\u2510';
constexpr char32_t kBottomLeft = U'\u2514';
constexpr char32_t kBottomRight = U'\u2518';
constexpr char32_t kTeeDown = U'\u252C';
constexpr char32_t kTeeUp = U'\u2534';
constexpr char32_t kRefMark = U'\u25BA';
constexpr char32_t kMoreAbove = U'\u25B2';
constexpr char32_t kMoreBelow = U'\u25BC';

// Columns of the screen parts.
struct Layout {
  int BodyTop;
  int BodyRows;
  int Divider;  // the column of the line between statements and help
  int PromptLeft;
  int PromptWidth;
  int ValueLeft;
  int ValueWidth;
  int WideWidth;  // prompts that take the whole statement area
  int HelpLeft;
  int HelpWidth;
};

// Six rows are not for statements: title, tabs, the two rules and two of legend. On 80 x 25 this
// gives 19 body rows, the divider at column 53, prompts 24 wide from column 2, values 25 wide from
// column 27 and help 24 wide from column 55. The lower bounds keep the widths positive on tiny
// screens.
Layout LayoutOf(const Screen &screen) {
  Layout l;
  int columns = screen.Columns();
  l.BodyTop = 3;
  l.BodyRows = std::max(1, screen.Rows() - 6);
  l.Divider = columns * 2 / 3;
  l.PromptLeft = 2;
  l.PromptWidth = std::max(4, columns / 3 - 2);
  l.ValueLeft = l.PromptLeft + l.PromptWidth + 1;
  l.ValueWidth = std::max(4, l.Divider - l.ValueLeft - 1);
  l.WideWidth = std::max(4, l.Divider - l.PromptLeft - 1);
  l.HelpLeft = l.Divider + 2;
  l.HelpWidth = std::max(4, columns - l.HelpLeft - 1);
  return l;
}

// Statements without a value use the value column for their prompt too. A text statement does so
// only while its second text is empty. LinesOf and DrawSetup both ask here, so that the width
// wrapped to and the width drawn agree.
bool TakesWholeRow(const ViewStatement &s) {
  switch (s.OpCode) {
    case EFI_IFR_SUBTITLE_OP:
    case EFI_IFR_REF_OP:
    case EFI_IFR_ACTION_OP:
    case EFI_IFR_RESET_BUTTON_OP: return true;
    case EFI_IFR_TEXT_OP: return s.Value.empty();
    default: return false;
  }
}

struct Lines {
  std::vector<std::u32string> Prompt;
  std::vector<std::u32string> Value;
  // Prompt and value stand side by side, so the longer of the two sets the height.
  int Height() const { return static_cast<int>(std::max(Prompt.size(), Value.size())); }
};

// Wraps a statement to the widths of the layout. The mark of a reference is added before wrapping,
// so that it counts towards the width.
Lines LinesOf(const ViewStatement &s, const Layout &l) {
  Lines lines;
  if (TakesWholeRow(s)) {
    std::u32string prompt = s.OpCode == EFI_IFR_REF_OP ? std::u32string(1, kRefMark) + U" " + s.Prompt : s.Prompt;
    lines.Prompt = Wrap(prompt, static_cast<size_t>(l.WideWidth));
  } else {
    lines.Prompt = Wrap(s.Prompt, static_cast<size_t>(l.PromptWidth));
    std::u32string value = ShownValue(s);
    if (!value.empty()) lines.Value = Wrap(value, static_cast<size_t>(l.ValueWidth));
  }
  return lines;
}

void DrawTitleAndTabs(Screen &screen, const SetupView &view) {
  int columns = screen.Columns();
  screen.Fill(0, 0, columns, Style::TitleBar);
  size_t titleColumns = ColumnsOf(view.Title);
  screen.Put(0, std::max(0, (columns - static_cast<int>(titleColumns)) / 2), view.Title, Style::TitleBar);
  screen.Fill(1, 0, columns, Style::Tab);
  int x = 1;
  for (size_t i = 0; i < view.Tabs.size(); ++i) {
    bool active = i == view.ActiveTab;
    std::u32string shown = (active ? U"[" : U" ") + view.Tabs[i] + (active ? U"]" : U" ");
    x += screen.Put(1, x, shown, active ? Style::TabActive : Style::Tab) + 1;
  }
  if (!view.Status.empty()) {
    int width = static_cast<int>(ColumnsOf(view.Status));
    // The status is left out when the tabs reach too far to the right. On 80 columns a status 10
    // wide starts at column 69 and needs `x` below 68.
    if (x + 2 + width < columns) screen.Put(1, columns - width - 1, view.Status, Style::TabActive);
  }
}

void DrawLegend(Screen &screen, const std::vector<std::pair<std::u32string, std::u32string>> &items) {
  int columns = screen.Columns();
  int row = screen.Rows() - 2;
  screen.Fill(row, 0, columns, Style::Legend);
  screen.Fill(row + 1, 0, columns, Style::Legend);
  int x = 1;
  for (const auto &[keys, what] : items) {
    int width = static_cast<int>(ColumnsOf(keys) + 1 + ColumnsOf(what));
    // An item that would pass the right edge moves to the second legend row; once that is full the
    // remaining items are dropped. At the start of a row an item is drawn however long it is,
    // since moving it would gain nothing.
    if (x + width > columns - 1 && x > 1) {
      if (row == screen.Rows() - 1) break;
      ++row;
      x = 1;
    }
    x += screen.Put(row, x, keys, Style::LegendKey);
    x += 1;
    x += screen.Put(row, x, what, Style::Legend);
    x += 3;
  }
}

}  // namespace

// Adds the brackets that tell the kinds of question apart. A checkbox is ticked for exactly "1",
// and a password gives no text, so its value column stays blank.
std::u32string ShownValue(const ViewStatement &s) {
  switch (s.OpCode) {
    case EFI_IFR_ONE_OF_OP: return U"<" + s.Value + U">";
    case EFI_IFR_CHECKBOX_OP: return s.Value == U"1" ? U"[X]" : U"[ ]";
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
    case EFI_IFR_STRING_OP:
    case EFI_IFR_ORDERED_LIST_OP: return U"[" + s.Value + U"]";
    case EFI_IFR_PASSWORD_OP: return U"";
    case EFI_IFR_SUBTITLE_OP:
    case EFI_IFR_REF_OP:
    case EFI_IFR_ACTION_OP:
    case EFI_IFR_RESET_BUTTON_OP: return U"";
    default: return s.Value;
  }
}

int BodyRows(const Screen &screen) { return LayoutOf(screen).BodyRows; }

void DrawSetup(Screen &screen, const SetupView &view, size_t &top) {
  Layout l = LayoutOf(screen);
  int columns = screen.Columns();
  DrawTitleAndTabs(screen, view);

  // The form title on the rule under the tabs.
  screen.Fill(2, 0, columns, Style::Frame, kHorizontal);
  // The tee replaces one character of the rule, so the rule has to be drawn first.
  screen.Fill(2, l.Divider, 1, Style::Frame, kTeeDown);
  if (!view.FormTitle.empty()) {
    std::u32string title = U" " + view.FormTitle + U" ";
    int width = static_cast<int>(ColumnsOf(title));
    screen.Put(2, std::max(1, (l.Divider - width) / 2), title, Style::FormTitle, l.Divider - 2);
  }
  for (int r = 0; r < l.BodyRows; ++r) screen.Fill(l.BodyTop + r, l.Divider, 1, Style::Frame, kVertical);
  int bottomRule = l.BodyTop + l.BodyRows;
  screen.Fill(bottomRule, 0, columns, Style::Frame, kHorizontal);
  screen.Fill(bottomRule, l.Divider, 1, Style::Frame, kTeeUp);

  // Statements, scrolled so that the selection shows.
  std::vector<Lines> lines;
  lines.reserve(view.Statements.size());
  for (const ViewStatement &s : view.Statements) lines.push_back(LinesOf(s, l));
  size_t count = lines.size();
  // The form may have become shorter since the last drawing. The empty case is apart because count
  // - 1 would wrap round.
  if (top >= count) top = count == 0 ? 0 : count - 1;
  // The default `Selected` is the largest size_t, which fails this test, so a view without a
  // selection does not scroll.
  if (view.FollowSelection && view.Selected < count) {
    if (view.Selected < top) top = view.Selected;
    // Counts wrapped rows from `from` to `to`, both included, as a statement may take several.
    // With 19 body rows, statements of 2 rows each and number 11 selected, `top` goes from 0 to 3,
    // where 9 statements take 18 rows.
    auto rowsFrom = [&](size_t from, size_t to) {
      int rows = 0;
      for (size_t i = from; i <= to; ++i) rows += lines[i].Height();
      return rows;
    };
    while (top < view.Selected && rowsFrom(top, view.Selected) > l.BodyRows) ++top;
  }
  // Pull the view up when the end of the form leaves rows empty.
  while (top > 0) {
    int rows = 0;
    // Tries whether everything from one statement higher to the end still fits. Of 30 one-row
    // statements on 19 rows, a `top` of 25 comes back to 11. The selection can't be lost by this,
    // because all that follows the new `top` is in view.
    for (size_t i = top - 1; i < count; ++i) rows += lines[i].Height();
    if (rows > l.BodyRows) break;
    --top;
  }

  int row = l.BodyTop;
  // Declared outside the loop because the arrow below needs to know where drawing stopped.
  size_t i = top;
  for (; i < count && row < l.BodyTop + l.BodyRows; ++i) {
    const ViewStatement &s = view.Statements[i];
    bool selected = i == view.Selected;
    Style look = s.Grayed ? Style::Grayed : s.OpCode == EFI_IFR_SUBTITLE_OP ? Style::Subtitle : Style::Statement;
    int height = lines[i].Height();
    for (int k = 0; k < height && row + k < l.BodyTop + l.BodyRows; ++k) {
      int r = row + k;
      if (static_cast<size_t>(k) < lines[i].Prompt.size()) {
        int width = TakesWholeRow(s) ? l.WideWidth : l.PromptWidth;
        // The bar fills the whole prompt width, not just the text; for other statements the width
        // is 0 and nothing is filled.
        screen.Fill(r, l.PromptLeft, selected ? width : 0, Style::Selected);
        screen.Put(r, l.PromptLeft, lines[i].Prompt[k], selected ? Style::Selected : look, width);
      }
      if (static_cast<size_t>(k) < lines[i].Value.size()) {
        screen.Put(r, l.ValueLeft, lines[i].Value[k], s.Grayed ? Style::Grayed : Style::Value, l.ValueWidth);
      }
    }
    if (selected) screen.Put(row, 0, U">", Style::Selected);
    // Goes on by the full height even if the last statement was cut off at the bottom, so `row`
    // past the body means that there is more to see.
    row += height;
  }
  // This column, just left of the divider, is one that the value column leaves free.
  if (top > 0) screen.Put(l.BodyTop, l.Divider - 1, std::u32string(1, kMoreAbove), Style::Frame);
  if (i < count || row > l.BodyTop + l.BodyRows) {
    screen.Put(l.BodyTop + l.BodyRows - 1, l.Divider - 1, std::u32string(1, kMoreBelow), Style::Frame);
  }

  // Help of the selected question.
  std::vector<std::u32string> help = Wrap(view.Help, static_cast<size_t>(l.HelpWidth));
  // Help that is longer than the body is cut off; it does not scroll.
  for (size_t k = 0; k < help.size() && static_cast<int>(k) < l.BodyRows; ++k) {
    screen.Put(l.BodyTop + static_cast<int>(k), l.HelpLeft, help[k], Style::Help, l.HelpWidth);
  }
  DrawLegend(screen, view.Legend);
}

// The size asked for is a wish: the title may widen the box and the screen may shrink it, so
// callers must lay out their content by the returned area. Asking for 30 x 5 on 80 x 25 puts the
// inside at column 25, row 10, and the frame at columns 23 and 56.
BoxArea DrawBox(Screen &screen, const std::u32string &title, int columns, int rows) {
  // Leaves 4 columns for the frame and its blanks and 2 rows for the top and bottom edge.
  int maxColumns = std::max(1, screen.Columns() - 4);
  int maxRows = std::max(1, screen.Rows() - 2);
  columns = std::clamp(std::max(columns, static_cast<int>(ColumnsOf(title)) + 2), 1, maxColumns);
  rows = std::clamp(rows, 1, maxRows);
  BoxArea area;
  area.Columns = columns;
  area.Rows = rows;
  int outerColumns = columns + 4;  // frame and one blank on each side
  area.Left = (screen.Columns() - outerColumns) / 2 + 2;
  area.Top = (screen.Rows() - (rows + 2)) / 2 + 1;
  int left = area.Left - 2;
  int right = area.Left + columns + 1;
  int topRow = area.Top - 1;
  int bottomRow = area.Top + rows;
  screen.Fill(topRow, left, outerColumns, Style::Box, kHorizontal);
  screen.Fill(topRow, left, 1, Style::Box, kTopLeft);
  screen.Fill(topRow, right, 1, Style::Box, kTopRight);
  if (!title.empty()) {
    std::u32string shown = U" " + title + U" ";
    int width = static_cast<int>(ColumnsOf(shown));
    // Starts after the left corner at the earliest, and the width limit spares the right one.
    screen.Put(topRow, left + std::max(1, (outerColumns - width) / 2), shown, Style::Box, outerColumns - 2);
  }
  for (int r = 0; r < rows; ++r) {
    screen.Fill(area.Top + r, left, 1, Style::Box, kVertical);
    screen.Fill(area.Top + r, left + 1, outerColumns - 2, Style::Box);
    screen.Fill(area.Top + r, right, 1, Style::Box, kVertical);
  }
  screen.Fill(bottomRow, left, outerColumns, Style::Box, kHorizontal);
  screen.Fill(bottomRow, left, 1, Style::Box, kBottomLeft);
  screen.Fill(bottomRow, right, 1, Style::Box, kBottomRight);
  return area;
}

}  // namespace setupsim
