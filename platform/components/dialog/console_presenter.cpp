#include "platform/components/dialog/console_presenter.h"

#include "platform/components/support/console_io.h"
#include "platform/components/support/text.h"

namespace platform {
namespace {

constexpr UINTN kFrameAttribute = 0x1F;     // white on blue
constexpr UINTN kHintAttribute = 0x1E;      // yellow on blue
constexpr UINTN kSelectedAttribute = 0x71;  // blue on light gray
constexpr UINTN kFieldAttribute = 0x70;     // black on light gray

// Passed back to Present as its context. Typed is reused by each text entry, so an earlier
// answer's text is valid only until the next one starts.
struct ConsolePresenter {
  EFI_SYSTEM_TABLE *SystemTable;
  CHAR16 Typed[kAnswerTextMax + 1];
};

// Writes `count` characters of text (padding with blanks past its end).
VOID PutRun(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out, UINTN column, UINTN row, const CHAR16 *text, UINTN count) {
  ConsolePut(out, column, row, text, u' ', count);
}

VOID PutChar(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out, UINTN column, UINTN row, CHAR16 c, UINTN times) {
  ConsolePut(out, column, row, nullptr, c, times);
}

struct Layout {
  UINTN Left;
  UINTN Top;
  UINTN Inner;  // characters between the two vertical bars
  UINTN Rows;   // rows between the top and bottom frame
};

Layout Measure(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out, const ShownDialog *dialog, UINTN buttonsWidth, UINTN extraRows) {
  UINTN columns = 80;
  UINTN rows = 25;
  if (out->Mode != nullptr) out->QueryMode(out, static_cast<UINTN>(out->Mode->Mode), &columns, &rows);
  UINTN inner = TextLength(dialog->Title) + 2;
  for (UINTN i = 0; i < dialog->LineCount; ++i) {
    UINTN n = TextLength(dialog->Lines[i].Text);
    if (n > inner) inner = n;
  }
  if (buttonsWidth > inner) inner = buttonsWidth;
  if (inner + 4 > columns) inner = columns > 4 ? columns - 4 : 1;
  UINTN boxRows = dialog->LineCount + extraRows;
  if (boxRows + 2 > rows) boxRows = rows > 2 ? rows - 2 : 1;
  Layout layout;
  layout.Inner = inner + 2;  // one blank on each side
  layout.Rows = boxRows;
  layout.Left = (columns - (layout.Inner + 2)) / 2;
  layout.Top = (rows - (boxRows + 2)) / 2;
  return layout;
}

VOID DrawFrame(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out, const ShownDialog *dialog, const Layout &layout) {
  out->EnableCursor(out, FALSE);
  out->SetAttribute(out, kFrameAttribute);
  PutChar(out, layout.Left, layout.Top, kBoxTopLeft, 1);
  PutChar(out, layout.Left + 1, layout.Top, kBoxHorizontal, layout.Inner);
  PutChar(out, layout.Left + 1 + layout.Inner, layout.Top, kBoxTopRight, 1);
  UINTN titleLength = TextLength(dialog->Title);
  if (titleLength > 0) {
    // Keeps at least one piece of the frame line on each side of a long title. Inner is at least
    // 3, so the subtraction cannot wrap.
    if (titleLength > layout.Inner - 2) titleLength = layout.Inner - 2;
    PutRun(out, layout.Left + 1 + (layout.Inner - titleLength) / 2, layout.Top, dialog->Title, titleLength);
  }
  for (UINTN r = 0; r < layout.Rows; ++r) {
    UINTN row = layout.Top + 1 + r;
    PutChar(out, layout.Left, row, kBoxVertical, 1);
    // Rows past the last line keep a null text and are painted as blanks, which clears whatever
    // was on the screen there.
    const CHAR16 *text = nullptr;
    if (r < dialog->LineCount) {
      text = dialog->Lines[r].Text;
      out->SetAttribute(out, dialog->Lines[r].Kind == kDialogLineHint ? kHintAttribute : kFrameAttribute);
    }
    PutChar(out, layout.Left + 1, row, u' ', 1);
    PutRun(out, layout.Left + 2, row, text, layout.Inner - 2);
    PutChar(out, layout.Left + layout.Inner, row, u' ', 1);
    // Back to the frame colour before the right bar, so a hint line colours only the inside of the
    // box.
    out->SetAttribute(out, kFrameAttribute);
    PutChar(out, layout.Left + 1 + layout.Inner, row, kBoxVertical, 1);
  }
  UINTN bottom = layout.Top + 1 + layout.Rows;
  PutChar(out, layout.Left, bottom, kBoxBottomLeft, 1);
  PutChar(out, layout.Left + 1, bottom, kBoxHorizontal, layout.Inner);
  PutChar(out, layout.Left + 1 + layout.Inner, bottom, kBoxBottomRight, 1);
}

// Both input loops end on SCAN_ESC, so a console that cannot deliver a key dismisses the dialog
// with EFI_ABORTED.
EFI_INPUT_KEY ReadKey(EFI_SYSTEM_TABLE *st) {
  EFI_INPUT_KEY key;
  // No way to wait: report Esc rather than spin.
  return ConsoleReadKey(st, &key) ? key : EFI_INPUT_KEY{SCAN_ESC, 0};
}

VOID DrawButtons(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out, const ShownDialog *dialog, const Layout &layout, UINTN selected,
                 UINTN width) {
  UINTN row = layout.Top + layout.Rows;  // the last row inside the frame
  UINTN column = layout.Left + 1 + (layout.Inner > width ? (layout.Inner - width) / 2 : 0);
  for (UINTN i = 0; i < dialog->ButtonCount; ++i) {
    UINTN n = TextLength(dialog->Buttons[i].Text);
    out->SetAttribute(out, i == selected ? kSelectedAttribute : kFrameAttribute);
    PutRun(out, column, row, u"[ ", 2);
    PutRun(out, column + 2, row, dialog->Buttons[i].Text, n);
    PutRun(out, column + 2 + n, row, u" ]", 2);
    column += n + 6;
  }
  out->SetAttribute(out, kFrameAttribute);
}

VOID PresentPopup(ConsolePresenter *presenter, const ShownDialog *dialog, DialogAnswer *answer) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = presenter->SystemTable->ConOut;
  UINTN width = 0;
  for (UINTN i = 0; i < dialog->ButtonCount; ++i) width += TextLength(dialog->Buttons[i].Text) + 6;
  // Each button takes its text plus 4 for the brackets and 2 for the gap; the last gap is dropped.
  // "OK" and "Cancel" give 8 + 12 - 2 = 18.
  if (width >= 2) width -= 2;
  Layout layout = Measure(out, dialog, width, 2);
  DrawFrame(out, dialog, layout);
  // A default beyond the recorded buttons falls back to the first one.
  UINTN selected = dialog->DefaultButton < dialog->ButtonCount ? dialog->DefaultButton : 0;
  for (;;) {
    DrawButtons(out, dialog, layout, selected, width);
    EFI_INPUT_KEY key = ReadKey(presenter->SystemTable);
    if (key.ScanCode == SCAN_ESC) {
      *answer = DialogAnswer{EFI_ABORTED, 0, nullptr};
      return;
    }
    if (key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
      *answer = DialogAnswer{EFI_SUCCESS, selected, nullptr};
      return;
    }
    // Without buttons the modulo below would divide by zero; Enter and Esc have already been
    // handled.
    if (dialog->ButtonCount == 0) continue;
    if (key.ScanCode == SCAN_RIGHT || key.UnicodeChar == CHAR_TAB) selected = (selected + 1) % dialog->ButtonCount;
    // Adding ButtonCount - 1 steps left without going below zero: from button 0 of 3, (0 + 2) % 3
    // selects button 2.
    if (key.ScanCode == SCAN_LEFT) selected = (selected + dialog->ButtonCount - 1) % dialog->ButtonCount;
  }
}

VOID PresentTextInput(ConsolePresenter *presenter, const ShownDialog *dialog, DialogAnswer *answer) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = presenter->SystemTable->ConOut;
  // Typed has room for kAnswerTextMax characters and a terminator, so the limit never exceeds
  // that, whatever MaxChars says.
  UINTN limit = dialog->MaxChars < kAnswerTextMax ? dialog->MaxChars : kAnswerTextMax;
  // The extra column leaves room for the cursor after a full text; from a limit of 60 on, the
  // field asks for 60 columns and scrolls.
  Layout layout = Measure(out, dialog, limit < 60 ? limit + 1 : 60, 2);
  DrawFrame(out, dialog, layout);
  UINTN row = layout.Top + layout.Rows;
  UINTN column = layout.Left + 2;
  UINTN field = layout.Inner - 2;
  UINTN count = 0;
  presenter->Typed[0] = 0;
  // With a field of 10 and 12 characters typed, first is 12 + 1 - 10 = 3: characters 3 to 11 fill
  // nine cells and the cursor stands in the tenth.
  for (;;) {
    // The field shows the end of the text when it is longer than the field.
    UINTN first = count + 1 > field ? count + 1 - field : 0;
    out->SetAttribute(out, kFieldAttribute);
    PutRun(out, column, row, presenter->Typed + first, field);
    out->SetCursorPosition(out, column + (count - first), row);
    out->EnableCursor(out, TRUE);
    EFI_INPUT_KEY key = ReadKey(presenter->SystemTable);
    out->EnableCursor(out, FALSE);
    if (key.ScanCode == SCAN_ESC) {
      *answer = DialogAnswer{EFI_ABORTED, 0, nullptr};
      break;
    }
    if (key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
      *answer = DialogAnswer{EFI_SUCCESS, 0, presenter->Typed};
      break;
    }
    if (key.UnicodeChar == CHAR_BACKSPACE) {
      // The terminator moves back with the count, so the next redraw paints a blank over the
      // removed character.
      if (count > 0) presenter->Typed[--count] = 0;
      continue;
    }
    // Printable characters only: no controls (C0, DEL, C1).
    CHAR16 c = key.UnicodeChar;
    // Arrow and function keys arrive with UnicodeChar 0 and are rejected here too.
    bool printable = c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0);
    if (printable && count < limit) {
      presenter->Typed[count++] = key.UnicodeChar;
      presenter->Typed[count] = 0;
    }
  }
  out->SetAttribute(out, kFrameAttribute);
}

VOID Present(VOID *context, const ShownDialog *dialog, DialogAnswer *answer) {
  ConsolePresenter *presenter = static_cast<ConsolePresenter *>(context);
  if (dialog->Type == kShownTextInput) {
    PresentTextInput(presenter, dialog, answer);
  } else {
    PresentPopup(presenter, dialog, answer);
  }
}

}  // namespace

EFI_STATUS UseConsolePresenter(SetupDialogInstance *Instance, EFI_SYSTEM_TABLE *SystemTable) {
  if (Instance == nullptr || SystemTable == nullptr || SystemTable->ConOut == nullptr ||
      SystemTable->ConIn == nullptr || SystemTable->BootServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ConsolePresenter *presenter = nullptr;
  if (EFI_ERROR(SystemTable->BootServices->AllocatePool(EfiBootServicesData, sizeof(ConsolePresenter),
                                                        reinterpret_cast<VOID **>(&presenter)))) {
    return EFI_OUT_OF_RESOURCES;
  }
  // AllocatePool does not clear memory, so both fields are set before the presenter can be called.
  presenter->SystemTable = SystemTable;
  presenter->Typed[0] = 0;
  SetDialogPresenter(Instance, Present, presenter);
  return EFI_SUCCESS;
}

}  // namespace platform
