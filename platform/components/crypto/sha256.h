// SHA-256 (FIPS 180-4), freestanding. Contexts hold message material: wipe
// them (Sha256Wipe) before their memory is reused or freed.
#pragma once

#include "uefi/base.h"

namespace platform {

constexpr UINTN kSha256DigestSize = 32;
constexpr UINTN kSha256BlockSize = 64;

struct Sha256Context {
  UINT32 State[8];
  UINT64 Length;  // bytes hashed so far
  UINT8 Block[kSha256BlockSize];
  UINTN Used;  // bytes waiting in Block
};

VOID Sha256Init(Sha256Context *Context);
VOID Sha256Update(Sha256Context *Context, const VOID *Data, UINTN Size);
// Writes the digest and wipes the context.
VOID Sha256Final(Sha256Context *Context, UINT8 Digest[kSha256DigestSize]);
VOID Sha256(const VOID *Data, UINTN Size, UINT8 Digest[kSha256DigestSize]);

// Zeroes Size bytes through volatile stores, so the compiler keeps them.
VOID SecureZero(VOID *Buffer, UINTN Size);

// TRUE when the Size bytes of A and B are equal; the time taken does not
// depend on where they differ.
BOOLEAN ConstantTimeEqual(const VOID *A, const VOID *B, UINTN Size);

}  // namespace platform
