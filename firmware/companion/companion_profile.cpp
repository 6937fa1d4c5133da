/*
 * Probes each table entry with a read of size zero and writes only those reported as not found.
 * Any other answer, even a read error, skips the entry and does not reach the returned status.
 */
#include "firmware/companion/companion_profile.h"

EFI_STATUS CreateProfileVariables(EFI_RUNTIME_SERVICES *RuntimeServices) {
  EFI_STATUS result = EFI_SUCCESS;
  for (UINTN i = 0; i < kCompanionVariableCount; ++i) {
    const CompanionVariable &v = kCompanionVariables[i];
    UINT32 attributes = 0;
    UINTN size = 0;
    EFI_STATUS status = RuntimeServices->GetVariable(v.Name, &v.Guid, &attributes, &size, nullptr);
    // A variable that exists answers EFI_BUFFER_TOO_SMALL (or success when empty).
    if (status != EFI_NOT_FOUND) continue;
    status = RuntimeServices->SetVariable(v.Name, &v.Guid, v.Attributes, v.Size, v.Data);
    if (EFI_ERROR(status) && !EFI_ERROR(result)) result = status;
  }
  return result;
}
