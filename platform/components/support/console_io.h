// Console output and key input shared by the stand-ins' console presenters.
#pragma once

#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace platform {

// Writes Count characters at (Column, Row): Text (null: none), then Fill
// past its end.
VOID ConsolePut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, UINTN Column, UINTN Row, const CHAR16 *Text, CHAR16 Fill,
                UINTN Count);

// Waits for the next key stroke on SystemTable's ConIn. FALSE when the
// firmware cannot wait for one.
BOOLEAN ConsoleReadKey(EFI_SYSTEM_TABLE *SystemTable, EFI_INPUT_KEY *Key);

}  // namespace platform
