// The password policy the service enforces, as the Setup forms store it in
// VO_SecurityOptions (15 bytes, setup variable GUID): minimum length (16-bit,
// offset 0), then one byte each for a required symbol, number, upper-case and
// lower-case character, and whether spaces are allowed.
//
// The policy in force for a new password is the one the user will save: the
// form browser's pending copy of the variable when a browser holds one (a
// minimum raised on the form applies at once), else the stored variable.
// Both are outside input (the variable is writable from the OS): a missing or
// short one gives the factory policy (8 characters, no class required, no
// spaces), and a minimum outside the form's range (4 to 32) is taken as the
// nearest bound, never as "refuse all" or "one character will do".
#pragma once

#include "uefi/system_table.h"

namespace platform {

constexpr UINTN kPasswordMaxLength = 32;  // characters
constexpr UINT16 kPasswordPolicyMinimumLow = 4;
constexpr UINT16 kPasswordPolicyMinimumHigh = 32;

struct PasswordPolicy {
  UINT16 MinimumLength;
  BOOLEAN Symbol;
  BOOLEAN Number;
  BOOLEAN UpperCase;
  BOOLEAN LowerCase;
  BOOLEAN SpacesAllowed;
};

VOID ReadPasswordPolicy(EFI_SYSTEM_TABLE *SystemTable, PasswordPolicy *Policy);

// The minimum length in force for a stored value.
UINT16 BoundedMinimumLength(UINT16 Stored);

// TRUE when the Length characters of Text meet Policy and the length limit.
BOOLEAN MeetsPasswordPolicy(const PasswordPolicy *Policy, const CHAR16 *Text, UINTN Length);

}  // namespace platform
