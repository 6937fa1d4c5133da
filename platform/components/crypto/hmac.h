// HMAC-SHA256 (RFC 2104), freestanding. The context holds key material:
// HmacSha256Final and HmacSha256Wipe clear it.
#pragma once

#include "platform/components/crypto/sha256.h"

namespace platform {

struct HmacSha256Context {
  Sha256Context Inner;
  Sha256Context Outer;
};

VOID HmacSha256Init(HmacSha256Context *Context, const VOID *Key, UINTN KeySize);
VOID HmacSha256Update(HmacSha256Context *Context, const VOID *Data, UINTN Size);
// Writes the tag and wipes the context.
VOID HmacSha256Final(HmacSha256Context *Context, UINT8 Tag[kSha256DigestSize]);
VOID HmacSha256(const VOID *Key, UINTN KeySize, const VOID *Data, UINTN Size, UINT8 Tag[kSha256DigestSize]);

}  // namespace platform
