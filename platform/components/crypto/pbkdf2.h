// PBKDF2 with HMAC-SHA256 as the pseudo-random function (RFC 8018), freestanding.
#pragma once

#include "platform/components/crypto/hmac.h"

namespace platform {

// Derives KeySize bytes into Key from Password and Salt with Iterations
// rounds. EFI_INVALID_PARAMETER for a null Key, Iterations 0, a null Password
// or Salt with a non-zero size, or more than 2^32-1 blocks asked for.
EFI_STATUS Pbkdf2HmacSha256(const VOID *Password, UINTN PasswordSize, const VOID *Salt, UINTN SaltSize,
                            UINT32 Iterations, UINT8 *Key, UINTN KeySize);

}  // namespace platform
