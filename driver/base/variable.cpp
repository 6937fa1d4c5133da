#include "driver/base/variable.h"

#include "driver/base/pool.h"
#include "driver/base/services.h"

EFI_STATUS ReadVariableAlloc(const CHAR16 *Name, const EFI_GUID *VendorGuid, VOID **Buffer, UINTN *Size) {
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  *Buffer = nullptr;
  if (Size != nullptr) *Size = 0;

  auto getVariable = gServices.RuntimeServices->GetVariable;
  UINTN dataSize = 0;
  EFI_STATUS status = getVariable(Name, VendorGuid, nullptr, &dataSize, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return status;

  PoolBuffer<VOID> data(PoolAlloc(dataSize));
  if (!data) return EFI_OUT_OF_RESOURCES;
  status = getVariable(Name, VendorGuid, nullptr, &dataSize, data.Get());
  if (!EFI_ERROR(status)) *Buffer = data.Release();
  if (Size != nullptr) *Size = dataSize;
  return status;
}
