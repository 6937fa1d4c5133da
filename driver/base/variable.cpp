#include "driver/base/variable.h"

#include "driver/base/services.h"
#include "driver/base/pool.h"

EFI_STATUS ReadVariableAlloc(const CHAR16 *Name, const EFI_GUID *VendorGuid, VOID **Buffer, UINTN *Size) {
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  *Buffer = nullptr;
  if (Size != nullptr) *Size = 0;

  auto getVariable = gServices.RuntimeServices->GetVariable;
  UINTN dataSize = 0;
  EFI_STATUS status = getVariable(Name, VendorGuid, nullptr, &dataSize, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return status;

  VOID *data = PoolAlloc(dataSize);
  if (data == nullptr) return EFI_OUT_OF_RESOURCES;
  status = getVariable(Name, VendorGuid, nullptr, &dataSize, data);
  if (EFI_ERROR(status)) {
    PoolFree(data);
  } else {
    *Buffer = data;
  }
  if (Size != nullptr) *Size = dataSize;
  return status;
}
