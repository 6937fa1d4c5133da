// PasswordDialogProtocol: the platform component that reads a password with
// masked entry and shows lists of messages. The functions carry no instance
// pointer.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kPasswordDialogProtocolGuid = {
    0x6cfcb09a, 0xa74d, 0x4cc2, {0xb5, 0x80, 0x50, 0xe5, 0x68, 0x79, 0x88, 0xcf}};

struct PasswordDialogProtocol {
  // Slot 0. Shows Title and the LineCount texts of Lines and reads a password
  // of at most MaxLength characters, echoing one '*' per character. On
  // EFI_SUCCESS (Enter) *Length holds the characters typed and *Text a new
  // pool text of them, NUL-terminated (the caller wipes and frees it), or
  // null when nothing was typed. EFI_ABORTED when the user cancels (Esc);
  // then, as on every error, *Length is 0 and *Text null. Option is 1.
  EFI_STATUS(EFIAPI *ReadPassword)(const CHAR16 *Title, UINT8 LineCount, CHAR16 **Lines, UINT8 Option,
                                   UINT16 MaxLength, UINT16 *Length, CHAR16 **Text);
  // Slot 1. Shows Title, the LineCount texts of Lines and ButtonCount buttons
  // and returns when the user dismisses the box. Reserved and Reserved2 are 0.
  EFI_STATUS(EFIAPI *ShowMessageList)(const CHAR16 *Title, UINT8 LineCount, CHAR16 **Lines, UINT8 ButtonCount,
                                      CHAR16 **Buttons, UINT16 Reserved, UINT64 Reserved2);
};
static_assert(sizeof(PasswordDialogProtocol) == 16);
static_assert(offsetof(PasswordDialogProtocol, ShowMessageList) == 8);
