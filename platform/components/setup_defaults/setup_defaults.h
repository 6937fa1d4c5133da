// SetupDefaultsProtocol stand-in: the platform's store of factory and custom
// defaults for every buffer varstore that a formset in the HII database
// declares.
//
// - Settings are the varstores' variables that exist and are non-volatile;
//   volatile ones (flags the Setup driver writes at each start) are not
//   touched, nor are the machine-unique data under kFactoryVariableGuid.
// - Factory defaults: each setting's current bytes with the standard
//   defaults (default store 0) of the formsets' questions written over them.
// - SaveCustomDefaults keeps, for every setting, the copy Setup published as
//   "<name>_CUSTOM_BS" (volatile) or, without one, the stored bytes, as the
//   non-volatile variable "<name>_CUSTOM" (NV | BS) of the varstore's GUID.
//   LoadCustomDefaults writes those copies back over the settings.
// - RestoreSecurityDefaults brings the varstores of the Security formset to
//   their factory values from that formset's questions. It leaves the
//   passwords in place: they are removed only through their own flows.
// Every function checks its request (one entry of kind 4) first.
#pragma once

#include "uefi/platform/setup_defaults_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// The Setup driver's Security formset on this platform.
constexpr EFI_GUID kSetupSecurityFormsetGuid = {
    0xd6e5d4dd, 0x1537, 0x4680, {0xb8, 0x04, 0x67, 0x6f, 0xb7, 0xe3, 0x6d, 0xb5}};

// Suffix of the non-volatile custom-defaults copies.
inline constexpr CHAR16 kStoredCustomDefaultsSuffix[] = u"_CUSTOM";
// Suffix of the volatile copies Setup publishes before SaveCustomDefaults.
inline constexpr CHAR16 kPublishedCustomDefaultsSuffix[] = u"_CUSTOM_BS";

// Installs SetupDefaultsProtocol on a new handle; once per boot.
// EFI_OUT_OF_RESOURCES when the record cannot be allocated.
EFI_STATUS InstallSetupDefaults(EFI_SYSTEM_TABLE *SystemTable);

}  // namespace platform
