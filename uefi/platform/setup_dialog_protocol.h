// SetupDialogProtocol: the platform component that draws modal pop-up boxes
// and single-line text entry for Setup. Callers describe a dialog with
// DialogLine and PopupButton records; both arrays are arrays of record
// pointers ended by a null pointer (no count is passed). The functions carry
// no instance pointer.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kSetupDialogProtocolGuid = {
    0xb8c7206a, 0x9adc, 0x4d4b, {0x9b, 0x53, 0xcc, 0xaf, 0x64, 0x1a, 0x56, 0x5d}};

// Kinds of DialogLine.
constexpr UINT8 kDialogLineNormal = 0;  // an ordinary line of text
constexpr UINT8 kDialogLineHint = 1;    // a hint about the keys (drawn apart from the text)

// One line of a dialog; packed, 13 bytes, allocated zero-filled.
#pragma pack(push, 1)
struct DialogLine {
  UINT8 Kind;
  UINT32 Reserved;  // zero
  CHAR16 *Text;     // NUL-terminated UCS-2, owned by the caller
};
#pragma pack(pop)
static_assert(sizeof(DialogLine) == 13);
static_assert(offsetof(DialogLine, Kind) == 0);
static_assert(offsetof(DialogLine, Reserved) == 1);
static_assert(offsetof(DialogLine, Text) == 5);

// One button of a pop-up box.
struct PopupButton {
  CHAR16 *Text;  // owned by the caller
  UINT64 Value;  // stored into the answer when this button is chosen
};
static_assert(sizeof(PopupButton) == 16);
static_assert(offsetof(PopupButton, Value) == 8);

struct SetupDialogProtocol {
  // Slots 0 to 2 are reserved; they answer EFI_UNSUPPORTED.
  EFI_STATUS(EFIAPI *Reserved0)();
  EFI_STATUS(EFIAPI *Reserved1)();
  EFI_STATUS(EFIAPI *Reserved2)();

  // Slot 3. Shows a modal box with Title, Lines and Buttons and returns when
  // the user chooses a button, whose Value is stored in *Answer. Modal is 1,
  // DefaultButton the index of the button selected first, TimeoutSeconds 0
  // for none; Option1 and Option2 choose a colour scheme (0 is the standard
  // one). Reserved is 0. EFI_INVALID_PARAMETER for a null Lines, Buttons or
  // Answer or an empty button list; EFI_ABORTED when the box was dismissed
  // without a choice (*Answer is then unchanged).
  EFI_STATUS(EFIAPI *ShowPopup)(const CHAR16 *Title, UINT64 Reserved, DialogLine **Lines, PopupButton **Buttons,
                                UINT8 Modal, UINT8 DefaultButton, UINT16 TimeoutSeconds, UINT64 *Answer,
                                UINT8 Option1, UINT8 Option2);

  // Slot 4. Shows Lines and reads one line of text of at most MaxChars
  // characters. On EFI_SUCCESS (the user confirmed with Enter) *Count holds
  // the characters typed and *Text a new pool string of them (the caller
  // frees it; null when Count is 0). Any other status (EFI_ABORTED for Esc)
  // leaves *Count 0 and *Text null. Reserved and Reserved2 are 0 and null.
  // EFI_INVALID_PARAMETER for a null Lines, Count or Text.
  EFI_STATUS(EFIAPI *ReadTextInput)(const CHAR16 *Title, UINT64 Reserved, DialogLine **Lines, VOID *Reserved2,
                                    UINT16 MaxChars, UINT16 *Count, CHAR16 **Text);
};
static_assert(offsetof(SetupDialogProtocol, ShowPopup) == 3 * 8);
static_assert(offsetof(SetupDialogProtocol, ReadTextInput) == 4 * 8);
