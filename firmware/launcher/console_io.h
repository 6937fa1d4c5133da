// The launcher's console: text at a place, and a key waited for.
#pragma once

#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace launcher {

inline void Text(EFI_SYSTEM_TABLE *st, const CHAR16 *text) { st->ConOut->OutputString(st->ConOut, text); }

inline void TextAt(EFI_SYSTEM_TABLE *st, UINTN column, UINTN row, const CHAR16 *text) {
  st->ConOut->SetCursorPosition(st->ConOut, column, row);
  Text(st, text);
}

inline EFI_INPUT_KEY ReadKey(EFI_SYSTEM_TABLE *st) {
  EFI_INPUT_KEY key = {SCAN_NULL, CHAR_NULL};
  for (;;) {
    UINTN index = 0;
    st->BootServices->WaitForEvent(1, &st->ConIn->WaitForKey, &index);
    if (!EFI_ERROR(st->ConIn->ReadKeyStroke(st->ConIn, &key))) return key;
  }
}

}  // namespace launcher
