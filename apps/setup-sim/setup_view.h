// The look of Setup on a Screen: a title bar, the formsets as tabs, the
// current form's statements (prompts in a column about a third of the screen
// wide, values beside them, long texts wrapped, grayed ones dimmed), a help
// pane with the help text of the selected question and a key legend; and
// the boxes that pop-ups, pick lists and entry fields are drawn in.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "screen.h"
#include "uefi/hii/ifr.h"

namespace setupsim {

struct ViewStatement {
  UINT8 OpCode = 0;
  std::u32string Prompt;
  std::u32string Value;  // as the browser reports it (option text, "1"/"0", number, date, text two)
  bool Grayed = false;
  bool Selectable = false;
};

struct SetupView {
  std::u32string Title;
  std::vector<std::u32string> Tabs;
  size_t ActiveTab = 0;
  std::u32string FormTitle;
  std::vector<ViewStatement> Statements;
  size_t Selected = static_cast<size_t>(-1);
  std::u32string Help;
  // False after the view was scrolled past what the selection can reach
  // (text below the last question, say): `top` is then kept as it is.
  bool FollowSelection = true;
  // Shown at the right of the tab row: that changes are pending.
  std::u32string Status;
  // The key legend: each key and what it does.
  std::vector<std::pair<std::u32string, std::u32string>> Legend;
};

// The value column text of a statement: <option>, [X]/[ ], [number],
// [date], or the text as it is; empty for statements without a value.
std::u32string ShownValue(const ViewStatement &statement);

// Draws the Setup screen. `top` is the first statement shown; it is moved
// so that the selected statement is in view (unless the view does not
// follow the selection) and so that the end of the form leaves no rows
// empty.
void DrawSetup(Screen &screen, const SetupView &view, size_t &top);

// Rows of the screen that show statements.
int BodyRows(const Screen &screen);

// The inside of a box: rows and columns inside the frame.
struct BoxArea {
  int Top = 0;
  int Left = 0;
  int Rows = 0;
  int Columns = 0;
};

// Draws a framed box centred on the screen with room for `rows` x `columns`
// inside (clamped to the screen) and the title on its top edge.
BoxArea DrawBox(Screen &screen, const std::u32string &title, int columns, int rows);

}  // namespace setupsim
