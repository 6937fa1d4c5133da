// Replicated Setup: "Backup current settings to USB device" and "Restore
// current settings from USB device" of the Main formset, served by the
// platform through the callback registry.
//
// Backup writes every Setup setting and its custom defaults (setting_set.h)
// with the machine's identity into SETUPBAK.BIN on the first removable
// volume (backup_file.h gives the format). Restore reads that file and
// refuses one that is no backup, damaged, of another format version, made on
// another model or not matching this machine's settings, each with a pop-up
// that says so; it then asks for confirmation and, when an Administrator
// password is set, for that password; it writes the whole set or nothing
// and restarts the machine. Both act on the user's selection (browser action
// CHANGING) only.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Registers both handlers with the callback registry, which must be
// installed (InstallPlatformComponents); the host platform set-up and the
// companion driver call it after the defaults and exit services. Once per
// boot. EFI_NOT_FOUND without the registry; a failed registration leaves
// neither handler registered.
EFI_STATUS InstallReplicatedSetup(EFI_SYSTEM_TABLE *SystemTable);

// The handlers as registered (for tests that call them directly).
EFI_STATUS EFIAPI BackupSettingsHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI RestoreSettingsHandler(HandlerArgs *Args);

}  // namespace platform
