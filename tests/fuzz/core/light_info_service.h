// The System Information lines of the fuzz targets go to this service
// instead of the host string service (which rebuilds a string package per
// line): it only walks each text, so that the sanitizer sees a text without
// a terminator.
#pragma once

#include <cstdlib>

#include "platform/host/boot.h"
#include "uefi/platform/info_string_service_protocol.h"

namespace fuzz_support {

inline EFI_STATUS EFIAPI WalkInfoString(UINTN, const CHAR16 *text) {
  if (text == nullptr) abort();
  size_t n = 0;
  while (text[n] != 0) ++n;
  return EFI_SUCCESS;
}

// Replaces the platform's InfoStringServiceProtocol, before the fill runs.
inline void UseLightInfoService(host::Boot &boot) {
  static InfoStringServiceProtocol service = {WalkInfoString};
  EFI_BOOT_SERVICES *bs = boot.BootServices();
  EFI_HANDLE *handles = nullptr;
  UINTN count = 0;
  if (bs->LocateHandleBuffer(ByProtocol, &kInfoStringServiceProtocolGuid, nullptr, &count, &handles) == EFI_SUCCESS) {
    VOID *old = nullptr;
    EFI_HANDLE handle = handles[0];
    bs->FreePool(handles);
    if (bs->HandleProtocol(handle, &kInfoStringServiceProtocolGuid, &old) != EFI_SUCCESS ||
        bs->UninstallProtocolInterface(handle, &kInfoStringServiceProtocolGuid, old) != EFI_SUCCESS) {
      abort();
    }
  }
  EFI_HANDLE handle = nullptr;
  bs->InstallProtocolInterface(&handle, &kInfoStringServiceProtocolGuid, EFI_NATIVE_INTERFACE, &service);
}

}  // namespace fuzz_support
