// A configuration header as the browser writes it: GUID, NAME and PATH in
// lower-case hex, the GUID byte by byte as it lies in memory, the name four
// digits per character.
//
//   ConfigHeader(SetupVariableGuid, u"VO_BootOptions") + u"&OFFSET=0&WIDTH=6"
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uefi/base.h"

inline std::u16string ConfigHeader(const EFI_GUID &guid, std::u16string_view name,
                                   const std::vector<UINT8> &path = {0x00}) {
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string text = u"GUID=";
  const UINT8 *bytes = reinterpret_cast<const UINT8 *>(&guid);
  for (size_t i = 0; i < sizeof(EFI_GUID); ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  text += u"&NAME=";
  for (char16_t c : name) {
    for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(c >> shift) & 15];
  }
  text += u"&PATH=";
  for (UINT8 b : path) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}
