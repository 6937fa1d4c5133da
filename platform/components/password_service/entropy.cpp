/*
 * Turns whatever randomness the machine offers into bytes of any length, in two stages. Fresh
 * input is first hashed together with the old pool state into a new state, so each draw depends on
 * those before it. Output is then hashed from that state, block by block.
 */
#include "platform/components/password_service/entropy.h"

#include "platform/components/password_service/hardware_random.h"
#include "uefi/protocol/rng.h"

namespace platform {

EFI_STATUS DrawEntropy(EntropyPool *Pool, EFI_SYSTEM_TABLE *SystemTable, UINT8 *Out, UINTN Size) {
  if (Pool == nullptr || SystemTable == nullptr || Out == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 generated[kSha256DigestSize] = {};
  Pool->LastSource = kEntropyMixOnly;
  VOID *rng = nullptr;
  if (SystemTable->BootServices != nullptr &&
      !EFI_ERROR(SystemTable->BootServices->LocateProtocol(&kEfiRngProtocolGuid, nullptr, &rng)) && rng != nullptr) {
    EFI_RNG_PROTOCOL *protocol = static_cast<EFI_RNG_PROTOCOL *>(rng);
    if (EFI_ERROR(protocol->GetRNG(protocol, nullptr, sizeof(generated), generated))) {
      // A failed call may have left part of the buffer filled; clearing it makes the fallback
      // start from zeros.
      SecureZero(generated, sizeof(generated));
    } else {
      Pool->LastSource = kEntropyRngProtocol;
    }
  }
  // RDRAND is tried only when the protocol gave nothing. If it fails too, zeros are hashed in and
  // the draw still succeeds.
  if (Pool->LastSource == kEntropyMixOnly && ReadHardwareRandom(generated, sizeof(generated))) {
    Pool->LastSource = kEntropyRdrand;
  }
  UINT64 monotonic = 0;
  EFI_TIME time = {};
  if (SystemTable->BootServices != nullptr) SystemTable->BootServices->GetNextMonotonicCount(&monotonic);
  if (SystemTable->RuntimeServices != nullptr) SystemTable->RuntimeServices->GetTime(&time, nullptr);

  Sha256Context context;
  Sha256Init(&context);
  Sha256Update(&context, Pool->State, sizeof(Pool->State));
  Sha256Update(&context, generated, sizeof(generated));
  Sha256Update(&context, &monotonic, sizeof(monotonic));
  Sha256Update(&context, &time, sizeof(time));
  Sha256Update(&context, &Pool->Draws, sizeof(Pool->Draws));
  Sha256Final(&context, Pool->State);
  SecureZero(generated, sizeof(generated));

  // Output blocks are hashes of the new state and a block counter; the
  // state itself is never handed out.
  for (UINTN done = 0; done < Size;) {
    // Counting before each block keeps blocks of one state different: 40 bytes take two, 32 bytes
    // from the first and 8 from the second.
    ++Pool->Draws;
    UINT8 block[kSha256DigestSize];
    Sha256Init(&context);
    Sha256Update(&context, "out", 3);
    Sha256Update(&context, Pool->State, sizeof(Pool->State));
    Sha256Update(&context, &Pool->Draws, sizeof(Pool->Draws));
    Sha256Final(&context, block);
    UINTN take = Size - done < sizeof(block) ? Size - done : sizeof(block);
    for (UINTN i = 0; i < take; ++i) Out[done + i] = block[i];
    done += take;
    SecureZero(block, sizeof(block));
  }
  return EFI_SUCCESS;
}

}  // namespace platform
