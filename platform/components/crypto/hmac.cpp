/*
 * Builds the tag from two SHA-256 states keyed up front: message bytes go only into Inner, and
 * Outer takes in Inner's digest at the end.
 */
#include "platform/components/crypto/hmac.h"

namespace platform {

VOID HmacSha256Init(HmacSha256Context *Context, const VOID *Key, UINTN KeySize) {
  UINT8 block[kSha256BlockSize] = {};
  // A key over 64 bytes is replaced by its 32-byte digest; a shorter one is followed by the zeros
  // already in block.
  if (KeySize > kSha256BlockSize) {
    Sha256(Key, KeySize, block);
  } else {
    const UINT8 *key = static_cast<const UINT8 *>(Key);
    for (UINTN i = 0; i < KeySize; ++i) block[i] = key[i];
  }
  for (UINTN i = 0; i < kSha256BlockSize; ++i) block[i] ^= 0x36;
  Sha256Init(&Context->Inner);
  Sha256Update(&Context->Inner, block, sizeof(block));
  // Turns the inner pad into the outer one without a second copy of the key: key byte 0x01 is 0x37
  // here, and 0x37 ^ 0x6a gives 0x5d, which is 0x01 ^ 0x5c.
  for (UINTN i = 0; i < kSha256BlockSize; ++i) block[i] ^= 0x36 ^ 0x5c;
  Sha256Init(&Context->Outer);
  Sha256Update(&Context->Outer, block, sizeof(block));
  SecureZero(block, sizeof(block));
}

VOID HmacSha256Update(HmacSha256Context *Context, const VOID *Data, UINTN Size) {
  Sha256Update(&Context->Inner, Data, Size);
}

VOID HmacSha256Final(HmacSha256Context *Context, UINT8 Tag[kSha256DigestSize]) {
  UINT8 inner[kSha256DigestSize];
  Sha256Final(&Context->Inner, inner);
  Sha256Update(&Context->Outer, inner, sizeof(inner));
  Sha256Final(&Context->Outer, Tag);
  SecureZero(inner, sizeof(inner));
}

VOID HmacSha256(const VOID *Key, UINTN KeySize, const VOID *Data, UINTN Size, UINT8 Tag[kSha256DigestSize]) {
  HmacSha256Context context;
  HmacSha256Init(&context, Key, KeySize);
  HmacSha256Update(&context, Data, Size);
  HmacSha256Final(&context, Tag);
}

}  // namespace platform
