// A feature-byte text with its check (platform/components/smm/feature_byte.h):
// the codes, a period and the two upper-case hex digits of their CRC-8.
//
//   WithFeatureByteCheck(u"3D4B7M")  // u"3D4B7M.xx"
#pragma once

#include <string>

#include "platform/components/smm/feature_byte.h"
#include "platform/host/hii/config_string.h"

inline std::u16string WithFeatureByteCheck(const std::u16string &codes) {
  UINT8 crc = platform::FeatureByteCrc8(reinterpret_cast<const CHAR16 *>(codes.c_str()), codes.size());
  return codes + u"." + host::HexDigits(crc, 2, true);
}
