/*
 * Writes padded text through a small stack buffer that is handed to the console one terminated
 * chunk at a time, and gets a key by trying a read first and blocking on the input event only when
 * none is ready.
 */
#include "platform/components/support/console_io.h"

#include "platform/components/support/text.h"

namespace platform {

VOID ConsolePut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, UINTN Column, UINTN Row, const CHAR16 *Text, CHAR16 Fill,
                UINTN Count) {
  CHAR16 chunk[33];
  Out->SetCursorPosition(Out, Column, Row);
  UINTN textLength = Text != nullptr ? TextLength(Text) : 0;
  for (UINTN done = 0; done < Count;) {
    UINTN n = 0;
    // A Count of 40 goes out as 32 characters and then 8; the 33rd slot is kept for the
    // terminator.
    while (n < 32 && done + n < Count) {
      chunk[n] = done + n < textLength ? Text[done + n] : Fill;
      ++n;
    }
    chunk[n] = 0;
    Out->OutputString(Out, chunk);
    done += n;
  }
}

BOOLEAN ConsoleReadKey(EFI_SYSTEM_TABLE *SystemTable, EFI_INPUT_KEY *Key) {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = SystemTable->ConIn;
  for (;;) {
    *Key = EFI_INPUT_KEY{SCAN_NULL, 0};
    if (!EFI_ERROR(in->ReadKeyStroke(in, Key))) return TRUE;
    UINTN index = 0;
    if (EFI_ERROR(SystemTable->BootServices->WaitForEvent(1, &in->WaitForKey, &index))) return FALSE;
  }
}

}  // namespace platform
