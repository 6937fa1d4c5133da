// A minimal password service (PasswordServiceProtocol): it keeps no
// passwords yet, so every slot that would set, check or report one answers
// EFI_UNSUPPORTED (or FALSE); ApplyPendingChanges commits or discards what is
// pending and counts the calls.
#pragma once

#include "uefi/platform/password_service_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// What ApplyPendingChanges has been asked to do since the install.
struct PasswordServiceActivity {
  UINTN Commits;
  UINTN Discards;
};

// Installs PasswordServiceProtocol on a new handle. Once per boot.
// EFI_OUT_OF_RESOURCES when the record cannot be allocated.
EFI_STATUS InstallPasswordService(EFI_SYSTEM_TABLE *SystemTable);

// Reads the activity of the service instance Service (the installed protocol).
// EFI_INVALID_PARAMETER for a null argument.
EFI_STATUS GetPasswordServiceActivity(const PasswordServiceProtocol *Service, PasswordServiceActivity *Activity);

}  // namespace platform
