// The built-in machine as the companion driver presents it on real firmware:
// the platform components' answers and the variables that exist before
// Setup first runs. The tables are generated from the host's built-in
// profile (tools/profile_export), so both targets describe one machine.
#pragma once

#include "platform/components/install/platform_components.h"
#include "uefi/system_table.h"

struct CompanionVariable {
  const CHAR16 *Name;
  EFI_GUID Guid;
  UINT32 Attributes;
  UINT32 Size;
  const UINT8 *Data;  // Size bytes; null when Size is 0
};

extern const platform::PlatformConfig kCompanionPlatformConfig;
extern const CompanionVariable kCompanionVariables[];
extern const UINTN kCompanionVariableCount;

// Creates every profile variable that does not exist yet, with the profile's
// attributes and data; variables that exist (from an earlier boot) are left
// as they are. Goes on past a failure and returns the first failure status.
EFI_STATUS CreateProfileVariables(EFI_RUNTIME_SERVICES *RuntimeServices);
