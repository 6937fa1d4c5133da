/*
 * Draws a recorded password dialog as a centred box on the text console and turns console keys
 * into the codes the dialog code expects. UsePasswordConsolePresenter binds both functions to one
 * small pool record and hands them to the dialog instance. From then on the dialog loop calls Draw
 * before each ReadKey, so the whole box is repainted after every key. Draw is given only the
 * number of characters typed, not the text.
 */
#include "platform/components/password_dialog/console_presenter.h"

#include "platform/components/support/console_io.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/text.h"

namespace platform {
namespace {

constexpr UINTN kFrameAttribute = 0x1F;  // white on blue
constexpr UINTN kFieldAttribute = 0x70;  // black on light gray

struct PasswordConsole {
  EFI_SYSTEM_TABLE *SystemTable;
};

VOID Draw(VOID *Context, const ShownPasswordDialog *Dialog, UINTN Masked) {
  PasswordConsole *console = static_cast<PasswordConsole *>(Context);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = console->SystemTable->ConOut;
  UINTN columns = 80, rows = 25;
  // Without mode data the 80 by 25 defaults stay in force.
  if (out->Mode != nullptr) out->QueryMode(out, static_cast<UINTN>(out->Mode->Mode), &columns, &rows);
  UINTN inner = TextLength(Dialog->Title) + 2;
  for (UINTN i = 0; i < Dialog->LineCount; ++i) {
    if (TextLength(Dialog->Lines[i]) > inner) inner = TextLength(Dialog->Lines[i]);
  }
  // One column more than the longest entry, so the cursor still has a place inside the box when
  // the field is full.
  if (Dialog->Type == kShownPasswordEntry && Dialog->MaxLength + 1u > inner) inner = Dialog->MaxLength + 1u;
  // Keeps the box within the screen: on 80 columns inner is at most 74, width 78 and left 1. The
  // test also keeps the unsigned subtraction from wrapping.
  if (inner + 6 > columns) inner = columns > 6 ? columns - 6 : 1;
  UINTN width = inner + 4;  // frame, blank, text, blank, frame
  // Top frame, the lines, a blank row, the field or button row, bottom frame. Two lines on 25 rows
  // give height 6 and top 9, with the text on rows 10 and 11 and the field on row 13.
  UINTN height = Dialog->LineCount + 4;
  if (height > rows) height = rows;
  UINTN left = (columns - width) / 2;
  UINTN top = (rows - height) / 2;

  out->EnableCursor(out, FALSE);
  out->SetAttribute(out, kFrameAttribute);
  ConsolePut(out, left, top, nullptr, kBoxTopLeft, 1);
  ConsolePut(out, left + 1, top, nullptr, kBoxHorizontal, width - 2);
  ConsolePut(out, left + width - 1, top, nullptr, kBoxTopRight, 1);
  UINTN titleLength = TextLength(Dialog->Title) < inner ? TextLength(Dialog->Title) : inner;
  ConsolePut(out, left + 2 + (inner - titleLength) / 2, top, Dialog->Title, u' ', titleLength);
  for (UINTN r = 1; r + 1 < height; ++r) {
    ConsolePut(out, left, top + r, nullptr, kBoxVertical, 1);
    // Rows past the last line get null text and are filled with blanks, which also clears what was
    // on the screen there.
    const CHAR16 *text = r - 1 < Dialog->LineCount ? Dialog->Lines[r - 1] : nullptr;
    ConsolePut(out, left + 1, top + r, nullptr, u' ', 1);
    ConsolePut(out, left + 2, top + r, text, u' ', inner);
    ConsolePut(out, left + 2 + inner, top + r, nullptr, u' ', 1);
    ConsolePut(out, left + width - 1, top + r, nullptr, kBoxVertical, 1);
  }
  ConsolePut(out, left, top + height - 1, nullptr, kBoxBottomLeft, 1);
  ConsolePut(out, left + 1, top + height - 1, nullptr, kBoxHorizontal, width - 2);
  ConsolePut(out, left + width - 1, top + height - 1, nullptr, kBoxBottomRight, 1);

  UINTN fieldRow = top + height - 2;
  if (Dialog->Type == kShownPasswordEntry) {
    UINTN field = Dialog->MaxLength < inner ? Dialog->MaxLength : inner;
    // The row has room for field characters only, so a longer entry shows as a full field, and
    // field - stars cannot wrap.
    UINTN stars = Masked < field ? Masked : field;
    out->SetAttribute(out, kFieldAttribute);
    ConsolePut(out, left + 2, fieldRow, nullptr, u'*', stars);
    ConsolePut(out, left + 2 + stars, fieldRow, nullptr, u' ', field - stars);
    out->SetCursorPosition(out, left + 2 + stars, fieldRow);
    out->EnableCursor(out, TRUE);
  } else if (Dialog->ButtonCount > 0) {
    UINTN n = TextLength(Dialog->Buttons[0]);
    // Centres the label with its four bracket characters: inner 30 and "OK" give an indent of 12.
    // A label too wide for that starts at the left edge.
    UINTN at = left + 2 + (inner > n + 4 ? (inner - n - 4) / 2 : 0);
    ConsolePut(out, at, fieldRow, u"[ ", u' ', 2);
    ConsolePut(out, at + 2, fieldRow, Dialog->Buttons[0], u' ', n);
    ConsolePut(out, at + 2 + n, fieldRow, u" ]", u' ', 2);
  }
  out->SetAttribute(out, kFrameAttribute);
}

BOOLEAN ReadKey(VOID *Context, CHAR16 *Key) {
  EFI_SYSTEM_TABLE *st = static_cast<PasswordConsole *>(Context)->SystemTable;
  EFI_INPUT_KEY key;
  while (ConsoleReadKey(st, &key)) {
    // Esc arrives as a scan code and not as a character, so it is tested before UnicodeChar.
    if (key.ScanCode == SCAN_ESC) {
      *Key = kKeyEscape;
    } else if (key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
      *Key = kKeyEnter;
    } else if (key.UnicodeChar == CHAR_BACKSPACE) {
      *Key = kKeyBackspace;
    } else if (key.UnicodeChar >= 0x20) {
      *Key = key.UnicodeChar;
    } else {
      continue;  // arrows and function keys do nothing here
    }
    return TRUE;
  }
  return FALSE;
}

}  // namespace

EFI_STATUS UsePasswordConsolePresenter(PasswordDialogInstance *Instance, EFI_SYSTEM_TABLE *SystemTable) {
  if (Instance == nullptr || SystemTable == nullptr || SystemTable->ConOut == nullptr ||
      SystemTable->ConIn == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PasswordConsole *console =
      static_cast<PasswordConsole *>(AllocateZeroed(SystemTable->BootServices, sizeof(PasswordConsole)));
  if (console == nullptr) return EFI_OUT_OF_RESOURCES;
  console->SystemTable = SystemTable;
  // SetPasswordPresenter copies this struct but only the pointer to console, so the record has to
  // outlive the presenter's use.
  PasswordPresenter presenter = {Draw, ReadKey, console};
  SetPasswordPresenter(Instance, &presenter);
  return EFI_SUCCESS;
}

}  // namespace platform
