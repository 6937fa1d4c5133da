// The password policy the service enforces, as the Setup forms store it in
// VO_SecurityOptions (15 bytes, setup variable GUID): minimum length (16-bit,
// offset 0), then one byte each for a required symbol, number, upper-case and
// lower-case character, and whether spaces are allowed. The variable is
// outside input: a missing or short one gives the factory policy (8
// characters, no class required, no spaces).
#pragma once

#include "uefi/system_table.h"

namespace platform {

constexpr UINTN kPasswordMaxLength = 32;  // characters

struct PasswordPolicy {
  UINT16 MinimumLength;
  BOOLEAN Symbol;
  BOOLEAN Number;
  BOOLEAN UpperCase;
  BOOLEAN LowerCase;
  BOOLEAN SpacesAllowed;
};

VOID ReadPasswordPolicy(EFI_RUNTIME_SERVICES *RuntimeServices, PasswordPolicy *Policy);

// TRUE when the Length characters of Text meet Policy and the length limit.
BOOLEAN MeetsPasswordPolicy(const PasswordPolicy *Policy, const CHAR16 *Text, UINTN Length);

}  // namespace platform
