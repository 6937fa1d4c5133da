// Console output and key input shared by the stand-ins' console presenters.
#pragma once

#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace platform {

// The box-drawing characters the presenters frame their boxes with.
constexpr CHAR16 kBoxHorizontal = 0x2500;
constexpr CHAR16 kBoxVertical = 0x2502;
constexpr CHAR16 kBoxTopLeft = 0x250C;
constexpr CHAR16 kBoxTopRight = 0x2510;
constexpr CHAR16 kBoxBottomLeft = 0x2514;
constexpr CHAR16 kBoxBottomRight = 0x2518;

// Writes Count characters at (Column, Row): Text (null: none), then Fill
// past its end.
VOID ConsolePut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, UINTN Column, UINTN Row, const CHAR16 *Text, CHAR16 Fill,
                UINTN Count);

// Waits for the next key stroke on SystemTable's ConIn. FALSE when the
// firmware cannot wait for one.
BOOLEAN ConsoleReadKey(EFI_SYSTEM_TABLE *SystemTable, EFI_INPUT_KEY *Key);

}  // namespace platform
