// Random bytes for password salts and handles. The platform's EFI_RNG_PROTOCOL
// is used when present; every draw also mixes a running SHA-256 pool with
// the monotonic counter, the time of day and a draw counter, so that without
// a generator (the host, early firmware) the bytes still differ from draw to
// draw and from boot to boot. That fallback is not a source of secrets: it
// keeps salts unique, which is what a salt is for.
#pragma once

#include "platform/components/crypto/sha256.h"
#include "uefi/system_table.h"

namespace platform {

struct EntropyPool {
  UINT8 State[kSha256DigestSize];
  UINT64 Draws;
};

// Mixes Size bytes of Seed into the pool (tests make draws reproducible
// with it on top of the host's clock and counter).
VOID SeedEntropy(EntropyPool *Pool, const VOID *Seed, UINTN Size);

// Fills Size bytes of Out. EFI_INVALID_PARAMETER for a null argument.
EFI_STATUS DrawEntropy(EntropyPool *Pool, EFI_SYSTEM_TABLE *SystemTable, UINT8 *Out, UINTN Size);

}  // namespace platform
