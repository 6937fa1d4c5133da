// The lines filled from variables: the Feature Byte and Build ID (factory
// data), the Born On Date and the installation date of the BIOS. Parses
// outside input: the variables may hold any number of bytes.
#pragma once

#include "uefi/platform/info_string_service_protocol.h"

// Feature Byte: at most this many characters, over up to five lines.
constexpr UINTN kFeatureByteLength = 249;

VOID FillFeatureByte(InfoStringServiceProtocol *Service);
VOID FillBuildId(InfoStringServiceProtocol *Service);
VOID FillBornOnDate(InfoStringServiceProtocol *Service);
// Creates BiosInstallDate (NV|BS|RT) with today's date when it is absent.
VOID FillBiosInstallDate(InfoStringServiceProtocol *Service);
