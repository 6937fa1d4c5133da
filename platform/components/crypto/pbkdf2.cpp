/*
 * Fills Key in blocks of up to 32 bytes, each the XOR of a chain of HMAC tags under the same
 * password.
 */
#include "platform/components/crypto/pbkdf2.h"

namespace platform {

EFI_STATUS Pbkdf2HmacSha256(const VOID *Password, UINTN PasswordSize, const VOID *Salt, UINTN SaltSize,
                            UINT32 Iterations, UINT8 *Key, UINTN KeySize) {
  if (Key == nullptr || Iterations == 0 || (Password == nullptr && PasswordSize != 0) ||
      (Salt == nullptr && SaltSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  // The block number is hashed as four bytes, so the number of blocks has to fit in 32 bits.
  if ((KeySize + kSha256DigestSize - 1) / kSha256DigestSize > 0xFFFFFFFFull) return EFI_INVALID_PARAMETER;

  // The keyed inner and outer states are computed once and copied per round.
  HmacSha256Context keyed;
  HmacSha256Init(&keyed, Password, PasswordSize);
  HmacSha256Context round;
  UINT8 u[kSha256DigestSize];
  UINT8 t[kSha256DigestSize];
  UINT32 blockIndex = 1;
  // Block numbers start at 1. KeySize 40 takes two blocks and uses 8 bytes of the second; KeySize
  // 0 writes nothing and succeeds.
  for (UINTN done = 0; done < KeySize; ++blockIndex) {
    // Big-endian whatever the machine's byte order: block 1 is hashed as 0, 0, 0, 1.
    UINT8 counter[4] = {static_cast<UINT8>(blockIndex >> 24), static_cast<UINT8>(blockIndex >> 16),
                        static_cast<UINT8>(blockIndex >> 8), static_cast<UINT8>(blockIndex)};
    round = keyed;
    HmacSha256Update(&round, Salt, SaltSize);
    HmacSha256Update(&round, counter, sizeof(counter));
    HmacSha256Final(&round, u);
    for (UINTN i = 0; i < kSha256DigestSize; ++i) t[i] = u[i];
    for (UINT32 n = 1; n < Iterations; ++n) {
      // HmacSha256Final wiped round, so every iteration starts from a new copy of keyed. The
      // update has absorbed u before Final overwrites it.
      round = keyed;
      HmacSha256Update(&round, u, sizeof(u));
      HmacSha256Final(&round, u);
      for (UINTN i = 0; i < kSha256DigestSize; ++i) t[i] ^= u[i];
    }
    UINTN take = KeySize - done < kSha256DigestSize ? KeySize - done : kSha256DigestSize;
    for (UINTN i = 0; i < take; ++i) Key[done + i] = t[i];
    done += take;
  }
  SecureZero(&keyed, sizeof(keyed));
  SecureZero(&round, sizeof(round));
  SecureZero(u, sizeof(u));
  SecureZero(t, sizeof(t));
  return EFI_SUCCESS;
}

}  // namespace platform
