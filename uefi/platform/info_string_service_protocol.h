// InfoStringServiceProtocol: a platform service that writes the value of one
// System Information line, named by its information id. The Setup driver's
// fill calls it for every line it produces.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kInfoStringServiceProtocolGuid = {
    0x4c55150b, 0x5245, 0x4f24, {0xae, 0x9e, 0x9c, 0xea, 0x02, 0x55, 0xf9, 0x86}};

struct InfoStringServiceProtocol {
  // Sets the line of information id Id to String (NUL-terminated UCS-2) in
  // every language of the package list that carries it. On EFI_SUCCESS the
  // line shows String at once; the service keeps no reference to String.
  // Any failure leaves the line as it was.
  EFI_STATUS(EFIAPI *SetInfoString)(UINTN Id, const CHAR16 *String);
};
static_assert(sizeof(InfoStringServiceProtocol) == 8);
