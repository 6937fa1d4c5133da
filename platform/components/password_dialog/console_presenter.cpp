#include "platform/components/password_dialog/console_presenter.h"

#include "platform/components/support/memory.h"
#include "uefi/protocol/simple_text.h"

namespace platform {
namespace {

constexpr UINTN kFrameAttribute = 0x1F;  // white on blue
constexpr UINTN kFieldAttribute = 0x70;  // black on light gray

struct PasswordConsole {
  EFI_SYSTEM_TABLE *SystemTable;
};

UINTN Length(const CHAR16 *text) {
  UINTN n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Writes Count characters at (Column, Row): Text, then Fill past its end.
VOID Put(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out, UINTN column, UINTN row, const CHAR16 *text, CHAR16 fill,
         UINTN count) {
  CHAR16 chunk[33];
  out->SetCursorPosition(out, column, row);
  UINTN textLength = text != nullptr ? Length(text) : 0;
  for (UINTN done = 0; done < count;) {
    UINTN n = 0;
    while (n < 32 && done + n < count) {
      chunk[n] = done + n < textLength ? text[done + n] : fill;
      ++n;
    }
    chunk[n] = 0;
    out->OutputString(out, chunk);
    done += n;
  }
}

VOID Draw(VOID *Context, const ShownPasswordDialog *Dialog, UINTN Masked) {
  PasswordConsole *console = static_cast<PasswordConsole *>(Context);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = console->SystemTable->ConOut;
  UINTN columns = 80, rows = 25;
  if (out->Mode != nullptr) out->QueryMode(out, static_cast<UINTN>(out->Mode->Mode), &columns, &rows);
  UINTN inner = Length(Dialog->Title) + 2;
  for (UINTN i = 0; i < Dialog->LineCount; ++i) {
    if (Length(Dialog->Lines[i]) > inner) inner = Length(Dialog->Lines[i]);
  }
  if (Dialog->Type == kShownPasswordEntry && Dialog->MaxLength + 1u > inner) inner = Dialog->MaxLength + 1u;
  if (inner + 6 > columns) inner = columns > 6 ? columns - 6 : 1;
  UINTN width = inner + 4;  // frame, blank, text, blank, frame
  UINTN height = Dialog->LineCount + 4;
  if (height > rows) height = rows;
  UINTN left = (columns - width) / 2;
  UINTN top = (rows - height) / 2;

  out->EnableCursor(out, FALSE);
  out->SetAttribute(out, kFrameAttribute);
  Put(out, left, top, u"+", u'-', 1);
  Put(out, left + 1, top, nullptr, u'-', width - 2);
  Put(out, left + width - 1, top, u"+", u'+', 1);
  UINTN titleLength = Length(Dialog->Title) < inner ? Length(Dialog->Title) : inner;
  Put(out, left + 2 + (inner - titleLength) / 2, top, Dialog->Title, u' ', titleLength);
  for (UINTN r = 1; r + 1 < height; ++r) {
    Put(out, left, top + r, u"|", u' ', 1);
    const CHAR16 *text = r - 1 < Dialog->LineCount ? Dialog->Lines[r - 1] : nullptr;
    Put(out, left + 1, top + r, nullptr, u' ', 1);
    Put(out, left + 2, top + r, text, u' ', inner);
    Put(out, left + 2 + inner, top + r, nullptr, u' ', 1);
    Put(out, left + width - 1, top + r, u"|", u' ', 1);
  }
  Put(out, left, top + height - 1, u"+", u'-', 1);
  Put(out, left + 1, top + height - 1, nullptr, u'-', width - 2);
  Put(out, left + width - 1, top + height - 1, u"+", u'+', 1);

  UINTN fieldRow = top + height - 2;
  if (Dialog->Type == kShownPasswordEntry) {
    UINTN field = Dialog->MaxLength < inner ? Dialog->MaxLength : inner;
    UINTN stars = Masked < field ? Masked : field;
    out->SetAttribute(out, kFieldAttribute);
    Put(out, left + 2, fieldRow, nullptr, u'*', stars);
    Put(out, left + 2 + stars, fieldRow, nullptr, u' ', field - stars);
    out->SetCursorPosition(out, left + 2 + stars, fieldRow);
    out->EnableCursor(out, TRUE);
  } else if (Dialog->ButtonCount > 0) {
    UINTN n = Length(Dialog->Buttons[0]);
    UINTN at = left + 2 + (inner > n + 4 ? (inner - n - 4) / 2 : 0);
    Put(out, at, fieldRow, u"[ ", u' ', 2);
    Put(out, at + 2, fieldRow, Dialog->Buttons[0], u' ', n);
    Put(out, at + 2 + n, fieldRow, u" ]", u' ', 2);
  }
  out->SetAttribute(out, kFrameAttribute);
}

BOOLEAN ReadKey(VOID *Context, CHAR16 *Key) {
  EFI_SYSTEM_TABLE *st = static_cast<PasswordConsole *>(Context)->SystemTable;
  for (;;) {
    EFI_INPUT_KEY key = {SCAN_NULL, 0};
    if (!EFI_ERROR(st->ConIn->ReadKeyStroke(st->ConIn, &key))) {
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
    UINTN index = 0;
    if (EFI_ERROR(st->BootServices->WaitForEvent(1, &st->ConIn->WaitForKey, &index))) return FALSE;
  }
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
  PasswordPresenter presenter = {Draw, ReadKey, console};
  SetPasswordPresenter(Instance, &presenter);
  return EFI_SUCCESS;
}

}  // namespace platform
