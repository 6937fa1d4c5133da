#include "driver/machine_data/pending_edits.h"

#include "driver/base/bounded_string.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/core/globals.h"
#include "driver/core/save_failure.h"
#include "driver/core/setting_store.h"
#include "driver/core/varstore_image.h"

namespace {

PendingVariableEdit *FindEdit(const EFI_GUID *guid, const CHAR16 *name) {
  for (PendingVariableEdit &edit : gDriver.PendingEdits) {
    if (edit.Guid != nullptr && GuidEquals(*edit.Guid, *guid) && StrEqual(edit.Name, name)) return &edit;
  }
  return nullptr;
}

VOID Forget(PendingVariableEdit *edit) {
  PoolFreeAndClear(reinterpret_cast<VOID **>(&edit->Data));
  MemZero(edit, sizeof(*edit));
}

// Reads the stored variable, its size and attributes, into a new pool block
// with a zero character beyond it at an even offset; a text variable of odd
// size ends without its half character (see varstore_image.h).
EFI_STATUS ReadStored(const EFI_GUID *guid, const CHAR16 *name, PoolBuffer<UINT8> *data, UINTN *size,
                      UINT32 *attributes) {
  data->Reset();
  *size = 0;
  EFI_STATUS status = gServices.RuntimeServices->GetVariable(name, guid, attributes, size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  PoolBuffer<UINT8> block(static_cast<UINT8 *>(PoolAllocZero(TextBufferSize(*size))));
  if (!block) return EFI_OUT_OF_RESOURCES;
  UINTN read = *size;
  status = gServices.RuntimeServices->GetVariable(name, guid, attributes, &read, block.Get());
  if (EFI_ERROR(status)) return status;
  DropHalfCharacter(name, block.Get(), *size);
  data->Reset(block.Release());
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ReadEditedVariable(const EFI_GUID *Guid, const CHAR16 *Name, UINTN Size, UINT8 *Buffer) {
  if (Guid == nullptr || Name == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (PendingVariableEdit *edit = FindEdit(Guid, Name)) {
    MemCopy(Buffer, edit->Data, edit->Size < Size ? edit->Size : Size);
    return EFI_SUCCESS;
  }
  PoolBuffer<UINT8> data;
  UINTN size = 0;
  UINT32 attributes = 0;
  EFI_STATUS status = ReadStored(Guid, Name, &data, &size, &attributes);
  if (EFI_ERROR(status)) return status;
  MemCopy(Buffer, data.Get(), size < Size ? size : Size);
  return EFI_SUCCESS;
}

EFI_STATUS KeepPendingEdit(const EFI_GUID *Guid, const CHAR16 *Name, EFI_STRING_ID TitleId, UINTN Size,
                           const UINT8 *Buffer) {
  if (Guid == nullptr || Name == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  PendingVariableEdit *edit = FindEdit(Guid, Name);
  if (edit == nullptr) {
    for (PendingVariableEdit &free : gDriver.PendingEdits) {
      if (free.Guid == nullptr) {
        edit = &free;
        break;
      }
    }
    if (edit == nullptr) return EFI_OUT_OF_RESOURCES;
    PoolBuffer<UINT8> data;
    UINTN size = 0;
    UINT32 attributes = 0;
    EFI_STATUS status = ReadStored(Guid, Name, &data, &size, &attributes);
    if (EFI_ERROR(status)) return status;
    if (size < Size) {
      // A variable shorter than its layout is stored whole: the edited field
      // may lie beyond its end, and a kept edit must not be cut off.
      UINT8 *whole = static_cast<UINT8 *>(PoolAllocZero(Size + sizeof(CHAR16)));
      if (whole == nullptr) return EFI_OUT_OF_RESOURCES;
      MemCopy(whole, data.Get(), size);
      data.Reset(whole);
      size = Size;
    }
    *edit = {Guid, Name, attributes, size, data.Release(), TitleId};
  }
  MemCopy(edit->Data, Buffer, edit->Size < Size ? edit->Size : Size);
  return EFI_SUCCESS;
}

EFI_STATUS StorePendingEdits() {
  EFI_STATUS result = EFI_SUCCESS;
  for (PendingVariableEdit &edit : gDriver.PendingEdits) {
    if (edit.Guid == nullptr) continue;
    EFI_STATUS status = StoreSettingVariable(edit.Name, edit.Guid, edit.Attributes, edit.Size, edit.Data);
    if (EFI_ERROR(status)) {
      ShowSaveFailure(edit.TitleId, status);
      if (!EFI_ERROR(result)) result = status;
      continue;
    }
    Forget(&edit);
  }
  return result;
}

VOID DropPendingEdits() {
  for (PendingVariableEdit &edit : gDriver.PendingEdits) {
    if (edit.Guid != nullptr) Forget(&edit);
  }
}

BOOLEAN HasPendingEdits() {
  for (const PendingVariableEdit &edit : gDriver.PendingEdits) {
    if (edit.Guid != nullptr) return TRUE;
  }
  return FALSE;
}
