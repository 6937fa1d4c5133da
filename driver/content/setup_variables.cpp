/*
 * Finds rows of kSetupVarstores by linear search, returning a pointer into the table itself.
 */
#include "driver/content/setup_variables.h"

namespace {

bool SameName(const CHAR16 *a, const CHAR16 *b) {
  for (;; ++a, ++b) {
    // Comparing before the end test makes a shorter name fail at its terminator, so neither string
    // is read past its end.
    if (*a != *b) {
      return false;
    }
    if (*a == 0) {
      return true;
    }
  }
}

}  // namespace

const SetupVarstore *FindSetupVarstore(const EFI_GUID *guid, const CHAR16 *name) {
  if (guid == nullptr || name == nullptr) {
    return nullptr;
  }
  for (const SetupVarstore &row : kSetupVarstores) {
    if (GuidEquals(*row.Guid, *guid) && SameName(row.Name, name)) {
      return &row;
    }
  }
  return nullptr;
}

const SetupVarstore *FindSetupVarstoreById(EFI_VARSTORE_ID id) {
  for (const SetupVarstore &row : kSetupVarstores) {
    if (row.VarStoreId == id) {
      return &row;
    }
  }
  return nullptr;
}
