#include "platform/components/support/config_header.h"

namespace platform {
namespace {

constexpr CHAR16 kHexDigits[] = u"0123456789abcdef";

CHAR16 *PutLiteral(CHAR16 *out, const CHAR16 *literal) {
  while (*literal != 0) *out++ = *literal++;
  return out;
}

CHAR16 *PutHex(CHAR16 *out, UINTN value, UINTN digits) {
  while (digits-- > 0) *out++ = kHexDigits[(value >> (4 * digits)) & 0xF];
  return out;
}

}  // namespace

UINTN ConfigHeaderLength(UINTN NameLength, UINTN PathLength) {
  return 5 + 2 * sizeof(EFI_GUID) + 6 + 4 * NameLength + 6 + 2 * PathLength;
}

CHAR16 *WriteConfigHeader(CHAR16 *Out, const EFI_GUID &Guid, const CHAR16 *Name, UINTN NameLength, const UINT8 *Path,
                          UINTN PathLength) {
  Out = PutLiteral(Out, u"GUID=");
  const UINT8 *guid = reinterpret_cast<const UINT8 *>(&Guid);
  for (UINTN i = 0; i < sizeof(EFI_GUID); ++i) Out = PutHex(Out, guid[i], 2);
  Out = PutLiteral(Out, u"&NAME=");
  for (UINTN i = 0; i < NameLength; ++i) Out = PutHex(Out, Name[i], 4);
  Out = PutLiteral(Out, u"&PATH=");
  for (UINTN i = 0; i < PathLength; ++i) Out = PutHex(Out, Path[i], 2);
  return Out;
}

}  // namespace platform
