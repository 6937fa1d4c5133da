#include "platform/components/drive_password/password_entry.h"

#include "platform/components/crypto/sha256.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/popup.h"
#include "uefi/platform/drive_security_protocol.h"
#include "uefi/platform/password_dialog_protocol.h"

namespace platform {

DrivePasswordEntry ReadDrivePassword(EFI_BOOT_SERVICES *BootServices, const CHAR16 *Title, const CHAR16 *const *Lines,
                                     UINT8 LineCount, UINT8 *Out) {
  ZeroBytes(Out, kDrivePasswordSize);
  VOID *d = nullptr;
  if (EFI_ERROR(BootServices->LocateProtocol(&kPasswordDialogProtocolGuid, nullptr, &d)) || d == nullptr) {
    const CHAR16 *lines[] = {u"The password cannot be asked for.", u"Nothing was changed.", nullptr};
    ShowMessage(BootServices, Title, lines);
    return DrivePasswordEntry::NoDialog;
  }
  auto *dialog = static_cast<PasswordDialogProtocol *>(d);
  UINT16 length = 0;
  CHAR16 *text = nullptr;
  EFI_STATUS status =
      dialog->ReadPassword(Title, LineCount, const_cast<CHAR16 **>(Lines), 1, kDrivePasswordEntryMax, &length, &text);
  const CHAR16 *why = nullptr;
  if (status == EFI_ABORTED) {
    why = nullptr;
  } else if (EFI_ERROR(status)) {
    why = u"The password could not be read.";
  } else if (length == 0 || text == nullptr) {
    why = u"A drive password cannot be empty.";
  } else if (length > kDrivePasswordSize) {
    why = u"A drive password has at most 32 characters.";
  } else {
    for (UINTN i = 0; i < length && why == nullptr; ++i) {
      if (text[i] < 0x20 || text[i] > 0x7E) {
        why = u"A drive password takes letters, digits, symbols and blanks of ASCII only.";
      } else {
        Out[i] = static_cast<UINT8>(text[i]);
      }
    }
  }
  if (text != nullptr) {
    SecureZero(text, static_cast<UINTN>(length) * sizeof(CHAR16));
    BootServices->FreePool(text);
  }
  if (status == EFI_ABORTED || why != nullptr) SecureZero(Out, kDrivePasswordSize);
  if (status == EFI_ABORTED) return DrivePasswordEntry::Cancelled;
  if (why != nullptr) {
    const CHAR16 *lines[] = {why, u"Nothing was changed.", nullptr};
    ShowMessage(BootServices, Title, lines);
    return DrivePasswordEntry::Refused;
  }
  return DrivePasswordEntry::Read;
}

}  // namespace platform
