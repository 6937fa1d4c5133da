// A configuration header as the browser writes it (see
// platform/components/support/config_header.h), with a one-byte device path
// unless another is given.
//
//   ConfigHeader(SetupVariableGuid, u"VO_BootOptions") + u"&OFFSET=0&WIDTH=6"
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/hii/config_string.h"

inline std::u16string ConfigHeader(const EFI_GUID &guid, std::u16string_view name,
                                   const std::vector<UINT8> &path = {0x00}) {
  return host::BuildConfigHeader(guid, name, path.data(), path.size());
}
