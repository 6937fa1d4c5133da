// The list shows the rules the password service applies: the browser's
// pending values of VO_SecurityOptions laid over the stored ones (a policy
// changed on the form holds for a password created before the save), the
// minimum held to the form's range 4 to 32 as the service holds it. The
// stored variable is read whole: a copy shorter than the seven bytes the
// list needs is treated as unreadable.
#include "driver/security/password_policy.h"

#include "content/string_ids.h"
#include "driver/base/memory.h"
#include "driver/content/setup_variables.h"
#include "driver/hii/browser_data.h"
#include "driver/base/format.h"
#include "driver/hii/hii_string.h"
#include "driver/base/pool.h"
#include "driver/hii/popup.h"
#include "driver/base/variable.h"

namespace {
constexpr UINTN kLengthLineBytes = 1000;
constexpr UINTN kPolicyBytesRead = 7;
constexpr UINTN kSecurityOptionsBytes = 15;
constexpr UINT16 kMinimumLengthLow = 4;   // the form's range
constexpr UINT16 kMinimumLengthHigh = 32;
}  // namespace

VOID ShowPasswordPolicy(PasswordDialogProtocol *Dialog) {
  if (Dialog == nullptr) return;
  VOID *copy = nullptr;
  UINTN size = 0;
  if (ReadVariableAlloc(u"VO_SecurityOptions", &SetupVariableGuid, &copy, &size) != EFI_SUCCESS) return;
  if (size < kPolicyBytesRead) {
    PoolFreeAndClear(&copy);
    return;
  }
  UINT8 options[kSecurityOptionsBytes] = {};
  MemCopy(options, copy, size < sizeof(options) ? size : sizeof(options));
  GetBrowserVarstore(&SetupVariableGuid, u"VO_SecurityOptions", sizeof(options), options);
  UINT16 minimum = static_cast<UINT16>(options[0] | (options[1] << 8));
  if (minimum < kMinimumLengthLow) minimum = kMinimumLengthLow;
  if (minimum > kMinimumLengthHigh) minimum = kMinimumLengthHigh;

  LineList lines = {};
  UINT64 count = 0;
  AppendLine(lines, &count, kStrPolicyErrorHeader);
  AppendLine(lines, &count, kStrPolicyCriteriaHeader);
  CHAR16 *lengthText = GetSharedString(kStrPasswordMinimumLength);
  CHAR16 *lengthLine = static_cast<CHAR16 *>(PoolAllocZero(kLengthLineBytes));
  if (lengthLine != nullptr && count < kLineListSlots) {
    FormatWide(lengthLine, kLengthLineBytes, u"%s : %d characters", lengthText, static_cast<UINTN>(minimum));
    lines[count++] = lengthLine;
  } else {
    PoolFree(lengthLine);
  }
  if (options[2] != 0) AppendLine(lines, &count, kStrPolicySymbolRequired);
  if (options[3] != 0) AppendLine(lines, &count, kStrPolicyNumberRequired);
  if (options[4] != 0) AppendLine(lines, &count, kStrPolicyUpperCaseRequired);
  if (options[5] != 0) AppendLine(lines, &count, kStrPolicyLowerCaseRequired);
  if (options[6] == 0) AppendLine(lines, &count, kStrPolicyNoSpaces);

  CHAR16 *title = GetSharedString(kStrPasswordPolicies);
  CHAR16 *ok = GetSharedString(kStrOk);
  CHAR16 *buttons[1] = {ok};
  Dialog->ShowMessageList(title, static_cast<UINT8>(count), lines, 1, buttons, 0, 0);

  FreeLineList(lines);
  PoolFree(title);
  PoolFree(ok);
  PoolFree(lengthText);
  PoolFreeAndClear(&copy);
}
