// VO_SecurityOptions is read whole: a copy shorter than the seven bytes the
// list needs is treated as unreadable.
#include "driver/security/password_policy.h"

#include "content/string_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/hii/format.h"
#include "driver/hii/hii_string.h"
#include "driver/hii/pool.h"
#include "driver/hii/popup.h"
#include "driver/hii/variable.h"

namespace {
constexpr UINTN kLengthLineBytes = 1000;
constexpr UINTN kPolicyBytesRead = 7;
}  // namespace

VOID ShowPasswordPolicy(PasswordDialogProtocol *Dialog) {
  if (Dialog == nullptr) return;
  VOID *copy = nullptr;
  UINTN size = 0;
  if (ReadVariableAlloc(u"VO_SecurityOptions", &SetupVariableGuid, &copy, &size) != EFI_SUCCESS) return;
  // The rule bytes are indexed up to options[6] below, so a copy of six bytes or fewer would be
  // read past its end.
  if (size < kPolicyBytesRead) {
    PoolFreeAndClear(&copy);
    return;
  }
  const UINT8 *options = static_cast<const UINT8 *>(copy);
  // The minimum length is stored low byte first: bytes 08 00 give 8, and 00 01 give 256.
  UINT16 minimum = static_cast<UINT16>(options[0] | (options[1] << 8));

  LineList lines = {};
  UINT64 count = 0;
  AppendLine(lines, &count, kStrPolicyErrorHeader);
  AppendLine(lines, &count, kStrPolicyCriteriaHeader);
  CHAR16 *lengthText = GetSharedString(kStrPasswordMinimumLength);
  CHAR16 *lengthLine = static_cast<CHAR16 *>(PoolAllocZero(kLengthLineBytes));
  // The formatted line joins the list only when it was allocated and a slot is free. From then on
  // FreeLineList releases it; otherwise it is released here.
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
  // This byte is tested the other way round: zero adds the no-spaces line, while bytes 2 to 5 add
  // theirs when they are not zero.
  if (options[6] == 0) AppendLine(lines, &count, kStrPolicyNoSpaces);

  CHAR16 *title = GetSharedString(kStrPasswordPolicies);
  CHAR16 *ok = GetSharedString(kStrOk);
  CHAR16 *buttons[1] = {ok};
  Dialog->ShowMessageList(title, static_cast<UINT8>(count), lines, 1, buttons, 0, 0);

  // The dialog gets pointers to these texts, so they are freed only after it returns. lengthText
  // was merely formatted into lengthLine and needs its own free.
  FreeLineList(lines);
  PoolFree(title);
  PoolFree(ok);
  PoolFree(lengthText);
  PoolFreeAndClear(&copy);
}
