#include "driver/core/varstore_image.h"

#include "driver/base/bounded_string.h"
#include "driver/content/setup_variables.h"

BOOLEAN IsFactoryTextVarstore(const CHAR16 *Name) {
  return StrEqual(Name, u"FactoryConfig") || StrEqual(Name, u"BuildId") ? TRUE : FALSE;
}

UINTN TextBufferSize(UINTN Size) { return Size + Size % sizeof(CHAR16) + sizeof(CHAR16); }

UINTN VarstoreImageSize(const EFI_GUID *Guid, const CHAR16 *Name, UINTN VariableSize) {
  const SetupVarstore *store = FindSetupVarstore(Guid, Name);
  return store != nullptr && store->Size > VariableSize ? store->Size : VariableSize;
}

VOID DropHalfCharacter(const CHAR16 *Name, UINT8 *Data, UINTN VariableSize) {
  if (VariableSize % sizeof(CHAR16) == 0) return;
  if (IsFactoryTextVarstore(Name) || StrEqual(Name, u"VO_MUD") || StrEqual(Name, u"VO_TAGS"))
    Data[VariableSize - 1] = 0;
}
