#include "driver/content/setup_variables.h"

#include "driver/base/bounded_string.h"

const SetupVarstore *FindSetupVarstore(const EFI_GUID *guid, const CHAR16 *name) {
  if (guid == nullptr || name == nullptr) { return nullptr; }
  for (const SetupVarstore &row : kSetupVarstores) {
    if (GuidEquals(*row.Guid, *guid) && StrEqual(row.Name, name)) { return &row; }
  }
  return nullptr;
}

const SetupVarstore *FindSetupVarstoreById(EFI_VARSTORE_ID id) {
  for (const SetupVarstore &row : kSetupVarstores) {
    if (row.VarStoreId == id) { return &row; }
  }
  return nullptr;
}
