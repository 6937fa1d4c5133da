// The variables of the built-in machine that exist before Setup first runs,
// as the companion driver creates them on real firmware. The table is
// generated from the host's built-in profile and the forms' varstore
// defaults (tools/profile_export), so both targets describe one machine.
#pragma once

#include "uefi/system_table.h"

struct CompanionVariable {
  const CHAR16 *Name;
  EFI_GUID Guid;
  UINT32 Attributes;
  UINT32 Size;
  const UINT8 *Data;  // Size bytes; null when Size is 0
};

extern const CompanionVariable kCompanionVariables[];
extern const UINTN kCompanionVariableCount;

// Creates every profile variable that does not exist yet, with the profile's
// attributes and data; variables that exist (from an earlier boot) are left
// as they are. Goes on past a failure and returns the first failure status.
EFI_STATUS CreateProfileVariables(EFI_RUNTIME_SERVICES *RuntimeServices);
