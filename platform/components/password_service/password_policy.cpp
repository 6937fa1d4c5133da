/*
 * Finds the password rules in force and tests a new password against them. ReadPasswordPolicy
 * fills in the factory values first and replaces them only when a usable stored or pending copy
 * turns up, so an early return still leaves a complete policy. MeetsPasswordPolicy sorts the
 * characters into classes in one pass, then compares the classes seen with those required.
 */
#include "platform/components/password_service/password_policy.h"

#include "platform/components/support/browser_pending.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"

namespace platform {
namespace {

constexpr UINTN kSecurityOptionsSize = 15;
constexpr UINTN kPolicyBytes = 7;

}  // namespace

UINT16 BoundedMinimumLength(UINT16 Stored) {
  if (Stored < kPasswordPolicyMinimumLow) return kPasswordPolicyMinimumLow;
  if (Stored > kPasswordPolicyMinimumHigh) return kPasswordPolicyMinimumHigh;
  return Stored;
}

VOID ReadPasswordPolicy(EFI_SYSTEM_TABLE *SystemTable, PasswordPolicy *Policy) {
  if (Policy == nullptr) return;
  *Policy = PasswordPolicy{8, FALSE, FALSE, FALSE, FALSE, FALSE};
  if (SystemTable == nullptr || SystemTable->RuntimeServices == nullptr) return;
  UINT8 options[kSecurityOptionsSize] = {};
  UINTN size = sizeof(options);
  // A variable longer than the buffer fails with EFI_BUFFER_TOO_SMALL and counts as not stored;
  // one of 7 to 14 bytes is accepted, its missing tail left zero.
  BOOLEAN stored = SystemTable->RuntimeServices->GetVariable(u"VO_SecurityOptions", &kSetupVariableGuid, nullptr, &size,
                                                             options) == EFI_SUCCESS &&
                   size >= kPolicyBytes;
  // A variable that is too short may already have written some bytes, which must not mix with the
  // pending copy.
  if (!stored) ZeroBytes(options, sizeof(options));
  BOOLEAN pending = ReadBrowserPending(SystemTable->BootServices, &kSetupVariableGuid, u"VO_SecurityOptions",
                                       sizeof(options), options);
  if (!stored && !pending) return;
  // Low byte first: 0x2C, 0x01 reads as 300 and is bounded to 32.
  Policy->MinimumLength = BoundedMinimumLength(static_cast<UINT16>(options[0] | (options[1] << 8)));
  Policy->Symbol = options[2] != 0 ? TRUE : FALSE;
  Policy->Number = options[3] != 0 ? TRUE : FALSE;
  Policy->UpperCase = options[4] != 0 ? TRUE : FALSE;
  Policy->LowerCase = options[5] != 0 ? TRUE : FALSE;
  Policy->SpacesAllowed = options[6] != 0 ? TRUE : FALSE;
}

BOOLEAN MeetsPasswordPolicy(const PasswordPolicy *Policy, const CHAR16 *Text, UINTN Length) {
  if (Policy == nullptr || Text == nullptr || Length == 0 || Length > kPasswordMaxLength) return FALSE;
  if (Length < Policy->MinimumLength) return FALSE;
  BOOLEAN symbol = FALSE, number = FALSE, upper = FALSE, lower = FALSE, space = FALSE;
  for (UINTN i = 0; i < Length; ++i) {
    CHAR16 c = Text[i];
    if (c >= u'0' && c <= u'9') {
      number = TRUE;
    } else if (c >= u'A' && c <= u'Z') {
      upper = TRUE;
    } else if (c >= u'a' && c <= u'z') {
      lower = TRUE;
    } else if (c == u' ') {
      space = TRUE;
    } else if (c < 0x20 || c == 0x7F) {
      return FALSE;  // control characters are never part of a password
    } else {
      // Whatever is left counts as a symbol, letters outside ASCII such as é included; a space
      // does not.
      symbol = TRUE;
    }
  }
  if (Policy->Symbol && !symbol) return FALSE;
  if (Policy->Number && !number) return FALSE;
  if (Policy->UpperCase && !upper) return FALSE;
  if (Policy->LowerCase && !lower) return FALSE;
  if (!Policy->SpacesAllowed && space) return FALSE;
  return TRUE;
}

}  // namespace platform
