/*
 * Computes SHA-256 over data that may arrive in pieces of any size. Sha256Init comes first, then
 * any number of Sha256Update calls, which buffer bytes and run Compress on each full block, then
 * Sha256Final, which pads and writes the digest. Final also wipes the context, so it needs a new
 * Init before reuse.
 */
#include "platform/components/crypto/sha256.h"

namespace platform {
namespace {

constexpr UINT32 kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr UINT32 kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31: with 0, the left shift by 32 would be undefined.
inline UINT32 Rotr(UINT32 x, unsigned n) { return (x >> n) | (x << (32 - n)); }

VOID Compress(UINT32 *state, const UINT8 *block) {
  UINT32 w[64];
  for (UINTN i = 0; i < 16; ++i) {
    // Words are read big-endian byte by byte, so neither the host's byte order nor the block's
    // alignment matters: 61 62 63 80 becomes 0x61626380.
    w[i] = (UINT32(block[4 * i]) << 24) | (UINT32(block[4 * i + 1]) << 16) | (UINT32(block[4 * i + 2]) << 8) |
           UINT32(block[4 * i + 3]);
  }
  for (UINTN i = 16; i < 64; ++i) {
    UINT32 s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    UINT32 s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  UINT32 a = state[0], b = state[1], c = state[2], d = state[3];
  UINT32 e = state[4], f = state[5], g = state[6], h = state[7];
  for (UINTN i = 0; i < 64; ++i) {
    UINT32 t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
    UINT32 t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The order matters: each variable takes its neighbour's old value before that neighbour is
    // overwritten.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding to the old state, rather than replacing it, chains this block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
  // The first 16 words are a copy of the message block, which may be key material.
  SecureZero(w, sizeof(w));
}

}  // namespace

VOID SecureZero(VOID *Buffer, UINTN Size) {
  // Volatile keeps the compiler from dropping writes to a buffer that is not read again.
  volatile UINT8 *p = static_cast<volatile UINT8 *>(Buffer);
  for (UINTN i = 0; i < Size; ++i) p[i] = 0;
}

BOOLEAN ConstantTimeEqual(const VOID *A, const VOID *B, UINTN Size) {
  const volatile UINT8 *a = static_cast<const volatile UINT8 *>(A);
  const volatile UINT8 *b = static_cast<const volatile UINT8 *>(B);
  // Differences are gathered without an early exit, so the time taken does not show where the
  // first mismatch is. Size 0 compares equal.
  UINT8 difference = 0;
  for (UINTN i = 0; i < Size; ++i) difference |= a[i] ^ b[i];
  return difference == 0 ? TRUE : FALSE;
}

VOID Sha256Init(Sha256Context *Context) {
  for (UINTN i = 0; i < 8; ++i) Context->State[i] = kInitialState[i];
  Context->Length = 0;
  Context->Used = 0;
}

VOID Sha256Update(Sha256Context *Context, const VOID *Data, UINTN Size) {
  const UINT8 *bytes = static_cast<const UINT8 *>(Data);
  Context->Length += Size;
  while (Size > 0) {
    // Fills the current block first. With Used 60 and Size 10, 4 bytes complete the block and the
    // other 6 start the next. Used is therefore below 64 on return, which leaves Sha256Final room
    // for its 0x80 byte.
    UINTN take = kSha256BlockSize - Context->Used;
    if (take > Size) take = Size;
    for (UINTN i = 0; i < take; ++i) Context->Block[Context->Used + i] = bytes[i];
    Context->Used += take;
    bytes += take;
    Size -= take;
    if (Context->Used == kSha256BlockSize) {
      Compress(Context->State, Context->Block);
      Context->Used = 0;
    }
  }
}

VOID Sha256Final(Sha256Context *Context, UINT8 Digest[kSha256DigestSize]) {
  UINT64 bits = Context->Length * 8;
  Context->Block[Context->Used++] = 0x80;
  // The last 8 bytes are reserved for the length. A 55-byte message reaches Used 56 and fits in
  // one block; a 56-byte one reaches 57 and needs a second.
  if (Context->Used > kSha256BlockSize - 8) {
    while (Context->Used < kSha256BlockSize) Context->Block[Context->Used++] = 0;
    Compress(Context->State, Context->Block);
    Context->Used = 0;
  }
  while (Context->Used < kSha256BlockSize - 8) Context->Block[Context->Used++] = 0;
  // The message length in bits, big-endian: the lowest byte goes to Block[63].
  for (UINTN i = 0; i < 8; ++i) Context->Block[kSha256BlockSize - 1 - i] = static_cast<UINT8>(bits >> (8 * i));
  Compress(Context->State, Context->Block);
  for (UINTN i = 0; i < 8; ++i) {
    Digest[4 * i] = static_cast<UINT8>(Context->State[i] >> 24);
    Digest[4 * i + 1] = static_cast<UINT8>(Context->State[i] >> 16);
    Digest[4 * i + 2] = static_cast<UINT8>(Context->State[i] >> 8);
    Digest[4 * i + 3] = static_cast<UINT8>(Context->State[i]);
  }
  SecureZero(Context, sizeof(*Context));
}

VOID Sha256(const VOID *Data, UINTN Size, UINT8 Digest[kSha256DigestSize]) {
  Sha256Context context;
  Sha256Init(&context);
  Sha256Update(&context, Data, Size);
  Sha256Final(&context, Digest);
}

}  // namespace platform
