// The stored form of the BIOS passwords: per password a salt and a
// PBKDF2-HMAC-SHA256 hash, never the text.
//
// The variable is outside input and fails closed: only a missing variable
// means "no passwords". A variable of another size, signature, version,
// count or attributes (one the OS could have written), one that cannot be
// read, and a record of a damaged layout all load as locked records: a
// password that is set and matches nothing (Installed 1, no rounds). A
// locked record is written back as it loaded, so it stays locked.
#pragma once

#include "uefi/system_table.h"

namespace platform {

constexpr UINTN kPasswordSlots = 2;  // 0 "AdminPW", 1 "PowerOnPW"
constexpr UINTN kPasswordSaltSize = 16;
constexpr UINTN kPasswordHashSize = 32;

#pragma pack(push, 1)
struct PasswordRecord {
  UINT8 Installed;
  UINT8 Reserved[3];
  UINT32 Iterations;
  UINT8 Salt[kPasswordSaltSize];
  UINT8 Hash[kPasswordHashSize];
};
struct PasswordStoreImage {
  UINT32 Signature;  // "PWST"
  UINT16 Version;    // 1
  UINT16 Count;      // kPasswordSlots
  PasswordRecord Records[kPasswordSlots];
};
#pragma pack(pop)
static_assert(sizeof(PasswordRecord) == 56);
static_assert(sizeof(PasswordStoreImage) == 8 + 2 * 56);

// A record that counts as set and matches nothing.
VOID LockPasswordRecord(PasswordRecord *Record);

// Reads the variable into *Image (see above for what is not usable).
VOID LoadPasswordStore(EFI_RUNTIME_SERVICES *RuntimeServices, PasswordStoreImage *Image);

// Writes *Image (non-volatile, boot-services access).
EFI_STATUS SavePasswordStore(EFI_RUNTIME_SERVICES *RuntimeServices, const PasswordStoreImage *Image);

// Derives the hash of the Size bytes of Text under Record's salt and
// iteration count into Hash.
EFI_STATUS HashPassword(const PasswordRecord *Record, const VOID *Text, UINTN Size, UINT8 Hash[kPasswordHashSize]);

}  // namespace platform
