// The authenticated writes the companion makes to the firmware's key
// databases, generated at build time (secure_boot_payloads.py) and signed
// with the test key the firmware's test template enrolls.
#pragma once

#include "uefi/global_variable.h"

struct SecureBootPayload {
  const CHAR16 *Name;
  const EFI_GUID *Guid;
  const UINT8 *Data;  // EFI_VARIABLE_AUTHENTICATION_2 and the signature list
  UINTN Size;
};

constexpr EFI_GUID kImageSecurityDatabaseGuid = {
    0xd719b2cb, 0x3d3a, 0x4596, {0xa3, 0xbc, 0xda, 0xd0, 0x0e, 0x67, 0x65, 0x6f}};

// The factory set in enrolling order (dbx, db, KEK, PK: PK last, it ends
// setup mode), and its deletions in the same order (PK last: until then the
// deletions of the others are checked against the keys still enrolled).
extern const SecureBootPayload kFactoryKeys[];
extern const UINTN kFactoryKeysCount;
extern const SecureBootPayload kKeyDeletions[];
extern const UINTN kKeyDeletionsCount;
