#include "driver/machine_data/field_editor.h"

#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/hii/browser_data.h"
#include "driver/hii/hii_string.h"
#include "driver/machine_data/pending_edits.h"
#include "driver/machine_data/text_entry_dialog.h"

EFI_STATUS EditTextField(const TextField *Field, TextFieldCheck Check) {
  if (Field == nullptr || Field->Offset % sizeof(CHAR16) != 0 ||
      Field->Offset + Field->MaxLen * sizeof(CHAR16) > Field->Size) {
    return EFI_INVALID_PARAMETER;
  }
  PoolBuffer<UINT8> data(static_cast<UINT8 *>(PoolAllocZero(Field->Size)));
  if (!data) return EFI_OUT_OF_RESOURCES;
  // A browser that holds the varstore gets the edit back as its pending
  // data; otherwise the driver works on the variable and keeps the edit.
  const BOOLEAN held = GetBrowserVarstore(Field->Guid, Field->Name, Field->Size, data.Get());
  if (!held) {
    EFI_STATUS read = ReadEditedVariable(Field->Guid, Field->Name, Field->Size, data.Get());
    if (EFI_ERROR(read)) return read;
  }

  PoolBuffer<CHAR16> title(GetDisplayString(gServices.SharedStringsHandle, Field->TitleId));
  CHAR16 *text = reinterpret_cast<CHAR16 *>(data.Get() + Field->Offset);
  EFI_STATUS status = TextEntryDialog(text, Field->MaxLen, title.Get(), Field->AllowClear);
  if (EFI_ERROR(status)) return status;
  if (Check != nullptr) {
    status = Check(text);
    if (EFI_ERROR(status)) return status;
  }
  if (!held) return KeepPendingEdit(Field->Guid, Field->Name, Field->TitleId, Field->Size, data.Get());
  return SetBrowserVarstore(Field->Guid, Field->Name, Field->Size, data.Get()) ? EFI_SUCCESS : EFI_NOT_FOUND;
}
