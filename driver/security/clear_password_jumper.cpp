/*
 * Compares the jumper state reported by the platform with the policy byte in the browser's pending
 * options, and stops the flow with a box when the two conflict.
 */
#include "driver/security/clear_password_jumper.h"

#include "content/string_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/core/smm_channel.h"
#include "driver/hii/browser_data.h"
#include "driver/hii/popup.h"

namespace {
constexpr UINTN kSecurityOptionsBytes = 15;
constexpr UINTN kJumperPolicyByte = 11;
constexpr UINT8 kJumperHonor = 1;
}  // namespace

EFI_STATUS CheckClearPasswordJumper() {
  UINT8 options[kSecurityOptionsBytes] = {};
  BOOLEAN pending = GetBrowserVarstore(&SetupVariableGuid, u"VO_SecurityOptions", sizeof(options), options);
  UINT8 query[2] = {kQueryJumperRemoved, 0};
  QueryPlatform(query);
  // The policy byte counts only if the pending copy was read; a removed jumper under another
  // policy value passes.
  if (query[1] != 0 && options[kJumperPolicyByte] == kJumperHonor && pending) {
    MessageBox(kStrJumperErrorTitle, 0, 0, kStrConfirm, 3, kStrJumperRemoved, kStrJumperReplace, kStrJumperBlankLine);
    return EFI_INVALID_PARAMETER;
  }
  return pending ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}
