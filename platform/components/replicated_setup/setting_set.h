// The Setup settings of this machine as a set: what a backup holds and what
// a restore replaces.
//
// Settings are the existing non-volatile variables of the buffer varstores
// that the formsets in the HII database declare (each name and GUID once),
// leaving out the machine-unique data under kFactoryVariableGuid, which
// belongs to the machine and not to its settings. Beside each setting its
// custom defaults, "<name>_CUSTOM" of the same GUID, when it exists. The
// volatile flag variables Setup writes at each start and the password store
// are no settings.
#pragma once

#include "platform/components/replicated_setup/backup_file.h"
#include "uefi/system_table.h"

namespace platform {

struct SettingCopy {
  SettingCopy *Next;
  CHAR16 *Name;
  EFI_GUID Guid;
  UINT32 Attributes;
  UINT8 *Data;
  UINTN Size;
  const SettingCopy *CustomOf;  // the setting whose custom defaults this is; null for a setting
};

struct SettingSet {
  EFI_BOOT_SERVICES *BootServices;
  SettingCopy *First;
  UINTN Settings;      // entries that are settings
  UINTN CustomCopies;  // entries that are custom defaults
};

// Reads the settings and their custom defaults into Set (zeroed first);
// release with FreeSettingSet. EFI_OUT_OF_RESOURCES when memory runs out
// (nothing is kept), EFI_NOT_FOUND without the HII database.
EFI_STATUS ReadSettingSet(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices, SettingSet *Set);
VOID FreeSettingSet(SettingSet *Set);

// The set as the records WriteBackupFile takes: a pool array of
// Settings + CustomCopies records pointing into Set, or null without memory.
BackupVariable *SettingSetAsBackup(const SettingSet &Set);

// Why a valid backup file cannot be applied to this machine's settings.
enum class RestoreMismatch : UINT8 {
  None,
  Unknown,    // an entry that is neither a setting here nor its custom defaults
  Different,  // a setting with other attributes or size than here
  Missing,    // a setting of this machine that the file lacks
  Repeated,   // one variable twice
};

// Checks every entry of File (valid by CheckBackupFile) against Set.
// *Name (optional, Size characters and a terminator) gets the variable the
// mismatch is about.
RestoreMismatch MatchBackupToSettings(const UINT8 *File, UINTN Size, const SettingSet &Set, CHAR16 *Name,
                                      UINTN NameSize);

// Writes the backup's settings that differ from Set, its custom defaults,
// and deletes custom defaults of Set that the backup has none of. When a
// write fails, everything written so far is put back as Set holds it and
// the failure is returned: all or nothing. File must match (None above).
EFI_STATUS ApplyBackupToSettings(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices,
                                 const UINT8 *File, UINTN Size, const SettingSet &Set);

}  // namespace platform
