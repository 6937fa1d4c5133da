#include "driver/core/varstore_image.h"

#include "driver/content/setup_variables.h"

namespace {

bool NameIs(const CHAR16 *name, const CHAR16 *expected) {
  for (;; ++name, ++expected) {
    if (*name != *expected) return false;
    if (*name == 0) return true;
  }
}

}  // namespace

BOOLEAN IsFactoryTextVarstore(const CHAR16 *Name) {
  return NameIs(Name, u"FactoryConfig") || NameIs(Name, u"BuildId") ? TRUE : FALSE;
}

UINTN TextBufferSize(UINTN Size) { return Size + Size % sizeof(CHAR16) + sizeof(CHAR16); }

UINTN VarstoreImageSize(const EFI_GUID *Guid, const CHAR16 *Name, UINTN VariableSize) {
  const SetupVarstore *store = FindSetupVarstore(Guid, Name);
  return store != nullptr && store->Size > VariableSize ? store->Size : VariableSize;
}

VOID DropHalfCharacter(const CHAR16 *Name, UINT8 *Data, UINTN VariableSize) {
  if (VariableSize % sizeof(CHAR16) == 0) return;
  if (IsFactoryTextVarstore(Name) || NameIs(Name, u"VO_MUD") || NameIs(Name, u"VO_TAGS")) Data[VariableSize - 1] = 0;
}
