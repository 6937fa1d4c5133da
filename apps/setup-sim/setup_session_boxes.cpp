// The session's boxes: Ask, Tell, Pick and Entry, and the pop-ups that
// report failed saves and halts.
#include "setup_session.h"

#include <algorithm>
#include <cstdio>

#include "text.h"

namespace setupsim {

namespace {

// The lines of a box broken to `width` columns, each piece with its line's
// look; a line's leading blanks (the indent of a value continued on lines of
// its own) start every piece of it.
std::vector<BoxLine> WrapBoxLines(const std::vector<BoxLine> &lines, size_t width) {
  std::vector<BoxLine> out;
  for (const BoxLine &line : lines) {
    size_t indent = line.Text.find_first_not_of(U' ');
    // A line of blanks alone gives npos, and substr would throw on it, so it must be caught here.
    // An indent of half the width or more is not kept: at width 20, one of 10 would leave just 10
    // columns for text.
    if (indent == std::u32string::npos || indent == 0 || 2 * indent >= width) {
      for (std::u32string &part : Wrap(line.Text, width)) out.push_back(BoxLine{std::move(part), line.Look});
      continue;
    }
    for (std::u32string &part : Wrap(std::u32string_view(line.Text).substr(indent), width - indent)) {
      out.push_back(BoxLine{part.insert(0, indent, U' '), line.Look});
    }
  }
  return out;
}

}  // namespace

// Shows a modal box and returns the index of the chosen button, or -1 for Esc. The drawing
// callback and the key loop share `selected` by reference, so the loop changes the number alone
// and the next drawing shows it. A `defaultButton` out of range falls back to the first button.
int SetupSession::Ask(const std::u32string &title, const std::vector<BoxLine> &lines,
                      const std::vector<std::u32string> &buttons, size_t defaultButton) {
  size_t selected = defaultButton < buttons.size() ? defaultButton : 0;
  // The callback refers to locals. `selected` is declared before the overlay and so is destroyed
  // after it; keep that order.
  Overlay overlay(*this, [&](Screen &screen) {
    // Text is wrapped to 70 columns on an 80-column screen, and to no fewer than 10 on a very
    // narrow one.
    size_t maxWidth = static_cast<size_t>(std::max(10, screen.Columns() - 10));
    std::vector<BoxLine> shown = WrapBoxLines(lines, maxWidth);
    std::u32string row;
    std::vector<std::pair<size_t, size_t>> spans;  // column and width of each button in `row`
    for (size_t i = 0; i < buttons.size(); ++i) {
      if (i > 0) row += U" ";
      // The chosen button is bracketed, so that it shows without colours too.
      std::u32string label = (i == selected ? U"[ " : U"  ") + buttons[i] + (i == selected ? U" ]" : U"  ");
      spans.emplace_back(ColumnsOf(row), ColumnsOf(label));
      row += label;
    }
    size_t width = ColumnsOf(row);
    for (const BoxLine &line : shown) width = std::max(width, ColumnsOf(line.Text));
    // The two extra rows are a blank one and the button row. DrawBox may grant fewer rows than
    // asked for, so the text loop below stops by `area.Rows` and the buttons keep the last row.
    BoxArea area = DrawBox(screen, title, static_cast<int>(width), static_cast<int>(shown.size()) + 2);
    for (size_t i = 0; i < shown.size() && static_cast<int>(i) < area.Rows - 2; ++i) {
      screen.Put(area.Top + static_cast<int>(i), area.Left, shown[i].Text, shown[i].Look, area.Columns);
    }
    int buttonRow = area.Top + area.Rows - 1;
    int left = area.Left + std::max(0, (area.Columns - static_cast<int>(ColumnsOf(row))) / 2);
    screen.Put(buttonRow, left, row, Style::Box, area.Columns);
    // False for a box without buttons, where there is no span to restyle.
    if (selected < spans.size()) {
      screen.Restyle(buttonRow, left + static_cast<int>(spans[selected].first),
                     static_cast<int>(spans[selected].second), Style::BoxSelected);
    }
  });
  for (;;) {
    Key key = WaitKey();
    // Without buttons the first key ends the box: Enter gives 0, other keys -1. This must come
    // before the switch, whose arrow keys divide by the number of buttons.
    if (buttons.empty()) return key.Is(KeyCode::Enter) ? 0 : -1;
    switch (key.Code) {
      // Adding the count first keeps the unsigned value from going below zero: with three buttons,
      // Left on button 0 gives (0 + 3 - 1) % 3 = 2.
      case KeyCode::Left: selected = (selected + buttons.size() - 1) % buttons.size(); break;
      case KeyCode::Right:
      case KeyCode::Tab: selected = (selected + 1) % buttons.size(); break;
      case KeyCode::Enter: return static_cast<int>(selected);
      case KeyCode::Esc: return -1;
      case KeyCode::Char:
        // A typed letter chooses at once, without Enter. Case is ignored for A to Z alone, and
        // when two labels start alike the earlier button wins. An empty label yields 0 and matches
        // nothing.
        for (size_t i = 0; i < buttons.size(); ++i) {
          char32_t first = buttons[i].empty() ? 0 : buttons[i][0];
          char32_t typed = key.Ch;
          if (first >= U'A' && first <= U'Z') first += 32;
          if (typed >= U'A' && typed <= U'Z') typed += 32;
          if (first != 0 && first == typed) return static_cast<int>(i);
        }
        break;
      default: break;
    }
  }
}

namespace {

// Why a store refused a write, in words.
std::u32string Reason(const Texts &texts, EFI_STATUS status) {
  switch (status) {
    case EFI_DEVICE_ERROR: return texts(kTextReasonDeviceError);
    case EFI_OUT_OF_RESOURCES: return texts(kTextReasonStoreFull);
    case EFI_WRITE_PROTECTED: return texts(kTextReasonWriteProtected);
    case EFI_NOT_FOUND: return texts(kTextReasonNotFound);
    case EFI_INVALID_PARAMETER: return texts(kTextReasonInvalid);
    case EFI_SECURITY_VIOLATION: return texts(kTextReasonNotAuthorised);
    case EFI_UNSUPPORTED: return texts(kTextReasonUnsupported);
    default: {
      char text[32];
      // Statuses without a text of their own are shown in hex. The longest result, 0x and 16
      // digits, takes 19 characters with the terminator and fits the buffer.
      std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(status));
      return texts(kTextReasonStatus, FromUtf8(text));
    }
  }
}

}  // namespace

// Tells just the failures added since the last report: `failuresTold_` remembers how much of the
// browser's list has been shown. With 2 told and 5 in the list, entries 2 to 4 get a line each,
// all in one box.
void SetupSession::ReportFailedSaves() {
  const auto &failures = browser_->SubmitFailures();
  if (failures.size() <= failuresTold_) return;
  std::vector<std::u32string> lines = {T()(kTextNotSaved)};
  bool storeFailed = false;
  for (size_t i = failuresTold_; i < failures.size(); ++i) {
    lines.push_back(T()(kTextNotStoredBecause, FromUtf8(failures[i].Varstore), Reason(T(), failures[i].Status)));
    storeFailed |= failures[i].Status == EFI_DEVICE_ERROR;
  }
  // The host store says why the NV file was not written (the file, and
  // what the system answered).
  const std::string &nvError = boot_.GetMachine().LastNvWriteFailure();
  // The host's message is added only when one of the failures told now is a device error, so that
  // an old message does not turn up beside an unrelated refusal.
  if (storeFailed && !nvError.empty()) lines.push_back(FromUtf8(nvError));
  lines.push_back(T()(kTextStillPending));
  // Moved on before Tell waits for a key, so a call made while the box is up finds these failures
  // already told.
  failuresTold_ = failures.size();
  // Counts reports, not single failures; the counter is optional.
  if (failedSaves_ != nullptr) ++*failedSaves_;
  Tell(U"", lines);
}

// A one-button Ask whose result is dropped: Enter and Esc both just close the box.
void SetupSession::Tell(const std::u32string &title, const std::vector<std::u32string> &lines) {
  std::vector<BoxLine> boxLines;
  for (const std::u32string &line : lines) boxLines.push_back(BoxLine{line, Style::Box});
  Ask(title, boxLines, {T()(kTextOk)}, 0);
}

// Does not return in the normal way: Ask without buttons ends at any key, and the loop puts the
// same box up again.
void SetupSession::Halt(const std::u32string &title, const std::vector<std::u32string> &lines) {
  std::vector<BoxLine> boxLines;
  for (const std::u32string &line : lines) boxLines.push_back(BoxLine{line, Style::Box});
  for (;;) Ask(title, boxLines, {}, 0);
}

// Lets the user choose one row of a scrolling list. Esc and an empty list both give nullopt, so a
// caller can't tell them apart by the result. Unlike the buttons of Ask, the selection stops at
// both ends instead of wrapping round.
std::optional<size_t> SetupSession::Pick(const std::u32string &title, const std::vector<std::u32string> &options,
                                         size_t current) {
  if (options.empty()) return std::nullopt;
  size_t selected = current < options.size() ? current : 0;
  size_t first = 0;
  // Set by the drawing callback to the rows the box really got and read by the key loop for the
  // page size; it is 1 until the first drawing.
  int visible = 1;
  Overlay overlay(*this, [&](Screen &screen) {
    size_t width = 0;
    // Two columns more for the "> " mark, or the blanks in its place.
    for (const std::u32string &o : options) width = std::max(width, ColumnsOf(o) + 2);
    int rows = std::min(static_cast<int>(options.size()), std::max(1, screen.Rows() - 6));
    BoxArea area = DrawBox(screen, title, static_cast<int>(width), rows);
    visible = area.Rows;
    // Moves the window just far enough to hold the selection. With 5 rows, `first` 0 and
    // `selected` 7, `first` becomes 7 + 1 - 5 = 3 and rows 3 to 7 show.
    if (selected < first) first = selected;
    if (selected >= first + static_cast<size_t>(visible)) first = selected + 1 - visible;
    for (int r = 0; r < area.Rows && first + r < options.size(); ++r) {
      bool on = first + r == selected;
      // The bar also covers the blank column on each side of the text, inside the frame.
      if (on) screen.Fill(area.Top + r, area.Left - 1, area.Columns + 2, Style::BoxSelected);
      screen.Put(area.Top + r, area.Left, (on ? U"> " : U"  ") + options[first + r],
                 on ? Style::BoxSelected : Style::Box, area.Columns);
    }
    // The arrows go into the blank column between text and frame, after the rows are drawn, since
    // the selection bar would paint over them.
    if (first > 0) screen.Put(area.Top, area.Left + area.Columns, U"\u25B2", Style::Box);
    if (first + visible < options.size()) {
      screen.Put(area.Top + area.Rows - 1, area.Left + area.Columns, U"\u25BC", Style::Box);
    }
  });
  for (;;) {
    Key key = WaitKey();
    size_t last = options.size() - 1;
    // A page is one row less than the box shows, so one option stays in view across a jump: 10
    // visible rows move by 9.
    size_t page = static_cast<size_t>(std::max(1, visible - 1));
    switch (key.Code) {
      case KeyCode::Up: selected = selected > 0 ? selected - 1 : 0; break;
      case KeyCode::Down: selected = std::min(last, selected + 1); break;
      case KeyCode::PgUp: selected = selected > page ? selected - page : 0; break;
      case KeyCode::PgDn: selected = std::min(last, selected + page); break;
      case KeyCode::Home: selected = 0; break;
      case KeyCode::End: selected = last; break;
      case KeyCode::Enter: return selected;
      case KeyCode::Esc: return std::nullopt;
      default: break;
    }
  }
}

// Reads one line of text. Enter returns it even when it is empty, while Esc returns nullopt, so
// callers can tell an empty answer from a cancelled one.
std::optional<std::u32string> SetupSession::Entry(const std::u32string &title, const std::vector<BoxLine> &lines,
                                                  size_t maxChars, const std::function<bool(char32_t)> &accept) {
  std::u32string text;
  Overlay overlay(*this, [&](Screen &screen) {
    size_t maxWidth = static_cast<size_t>(std::max(10, screen.Columns() - 10));
    std::vector<BoxLine> shown = WrapBoxLines(lines, maxWidth);
    size_t width = std::min(maxWidth, std::max<size_t>(20, maxChars + 1));
    for (const BoxLine &line : shown) width = std::max(width, ColumnsOf(line.Text));
    BoxArea area = DrawBox(screen, title, static_cast<int>(width), static_cast<int>(shown.size()) + 2);
    for (size_t i = 0; i < shown.size() && static_cast<int>(i) < area.Rows - 2; ++i) {
      screen.Put(area.Top + static_cast<int>(i), area.Left, shown[i].Text, shown[i].Look, area.Columns);
    }
    int fieldRow = area.Top + area.Rows - 1;
    // One column more than the longest text, for the cursor mark. With `maxChars` 8 the box is at
    // least 20 columns wide but the field only 9, which shows how much may be typed.
    int fieldWidth = std::min(area.Columns, static_cast<int>(std::max<size_t>(maxChars, 1) + 1));
    screen.Fill(fieldRow, area.Left, fieldWidth, Style::Field);
    // A copy, cut from the front for display; `text` keeps what was typed.
    std::u32string visible = text;
    // The field shows the end of a text longer than itself.
    while (!visible.empty() && static_cast<int>(ColumnsOf(visible)) > fieldWidth - 1) visible.erase(0, 1);
    screen.Put(fieldRow, area.Left, visible + U"_", Style::Field, fieldWidth);
  });
  for (;;) {
    Key key = WaitKey();
    switch (key.Code) {
      case KeyCode::Enter: return text;
      case KeyCode::Esc: return std::nullopt;
      case KeyCode::Backspace:
        if (!text.empty()) text.pop_back();
        break;
      case KeyCode::Char:
        // The limit counts code points. Control characters are refused here, so `accept` is asked
        // only about characters from 0x20 up that still have room.
        if (text.size() < maxChars && key.Ch >= 0x20 && accept(key.Ch)) text.push_back(key.Ch);
        break;
      default: break;
    }
  }
}

}  // namespace setupsim
