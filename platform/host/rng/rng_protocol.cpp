/*
 * Serves random bytes from the host's getrandom to UEFI code through an EFI_RNG_PROTOCOL. The
 * set-up step puts one static table on a new handle; its two functions keep no state, so the same
 * table can serve one boot after another.
 */
#include "platform/host/rng/rng_protocol.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host/boot.h"
#include "uefi/protocol/rng.h"

namespace host {
namespace {

// EFI_RNG_ALGORITHM_RAW.
constexpr EFI_RNG_ALGORITHM kRawAlgorithm = {
    0xe43176d7, 0xb6e8, 0x4827, {0xb7, 0x84, 0x7f, 0xfd, 0xc4, 0xb6, 0x85, 0x61}};

EFI_STATUS EFIAPI GetInfo(EFI_RNG_PROTOCOL *This, UINTN *ListSize, EFI_RNG_ALGORITHM *List) {
  if (This == nullptr || ListSize == nullptr) return EFI_INVALID_PARAMETER;
  // A null List counts as a size query too, whatever size came with it.
  if (*ListSize < sizeof(kRawAlgorithm) || List == nullptr) {
    *ListSize = sizeof(kRawAlgorithm);
    return EFI_BUFFER_TOO_SMALL;
  }
  *ListSize = sizeof(kRawAlgorithm);
  *List = kRawAlgorithm;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetRng(EFI_RNG_PROTOCOL *This, EFI_RNG_ALGORITHM *Algorithm, UINTN Length, UINT8 *Value) {
  if (This == nullptr || Value == nullptr || Length == 0) return EFI_INVALID_PARAMETER;
  if (Algorithm != nullptr && std::memcmp(Algorithm, &kRawAlgorithm, sizeof(kRawAlgorithm)) != 0) {
    return EFI_UNSUPPORTED;
  }
  // getrandom may deliver fewer bytes than asked: if 600 are wanted and 256 come, the next pass
  // asks for 344 at offset 256.
  for (UINTN done = 0; done < Length;) {
    ssize_t got = getrandom(Value + done, Length - done, 0);
    // An interrupted call delivered nothing, so done stays and the same range is asked for again.
    if (got < 0 && errno == EINTR) continue;
    // Value may be partly filled by then; the caller must not use it.
    if (got <= 0) return EFI_DEVICE_ERROR;
    done += static_cast<UINTN>(got);
  }
  return EFI_SUCCESS;
}

EFI_RNG_PROTOCOL gProtocol = {&GetInfo, &GetRng};

}  // namespace

void AddRngProtocol(Machine &machine) {
  machine.AddSetupStep("rng", [](Boot &boot) {
    EFI_HANDLE handle = nullptr;
    EFI_STATUS status = boot.Handles().Install(&handle, &kEfiRngProtocolGuid, EFI_NATIVE_INTERFACE, &gProtocol);
    if (EFI_ERROR(status)) boot.RecordError("RNG protocol not installed: status " + std::to_string(status));
  });
}

}  // namespace host
