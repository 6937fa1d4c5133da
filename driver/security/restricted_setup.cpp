#include "driver/security/restricted_setup.h"

#include "content/string_ids.h"
#include "driver/base/services.h"
#include "driver/content/setup_variables.h"
#include "driver/hii/popup.h"

namespace {
constexpr UINTN kMiscMemFlagsBytes = 5;
}  // namespace

BOOLEAN RefusedInRestrictedSetup() {
  UINT8 flags[kMiscMemFlagsBytes] = {};
  UINTN size = sizeof(flags);
  EFI_STATUS status =
      gServices.RuntimeServices->GetVariable(u"SetupMiscMemFlags", &SetupVariableGuid, nullptr, &size, flags);
  if (status == EFI_SUCCESS && size > setup_misc_mem_flags::kChangeable &&
      flags[setup_misc_mem_flags::kChangeable] != 0)
    return FALSE;
  MessageBox(kStrAdminPassword, 0, 0, kStrOk, 1, kStrAdminAccessNeeded);
  return TRUE;
}
