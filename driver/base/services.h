// The firmware services and HII handles every layer of the driver reads: the
// base and HII layers find them here, below the core that owns the rest of
// the driver's state (driver/core/globals.h). The entry point zeroes this
// record with the core's one before anything else, so each start of the image
// begins as a freshly loaded one does, on firmware and on the host, where one
// process runs boot after boot.
#pragma once

#include "uefi/hii/package.h"
#include "uefi/system_table.h"

struct EFI_HII_STRING_PROTOCOL;
struct EFI_HII_DATABASE_PROTOCOL;
struct EFI_HII_CONFIG_ROUTING_PROTOCOL;
struct EFI_FORM_BROWSER2_PROTOCOL;
struct SetupDialogProtocol;

// A package list the driver registered itself, with the GUID it gave it.
struct OwnPackageList {
  EFI_HII_HANDLE Handle;  // null: the slot is free
  EFI_GUID Guid;
};
constexpr UINTN kOwnPackageLists = 5;  // the four formsets and the shared strings

struct DriverServices {
  EFI_HANDLE ImageHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_BOOT_SERVICES *BootServices;
  EFI_RUNTIME_SERVICES *RuntimeServices;

  // HII services located at start; the HII layer assumes them present.
  EFI_HII_STRING_PROTOCOL *HiiString;
  EFI_HII_DATABASE_PROTOCOL *HiiDatabase;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *HiiConfigRouting;
  // The strings-only package list that serves every text code shows.
  EFI_HII_HANDLE SharedStringsHandle;
  // The lists registered at start: their GUIDs are known without an export
  // (NoteOwnPackageList).
  OwnPackageList OwnPackageLists[kOwnPackageLists];

  // Located by the HII layer on first use and kept.
  EFI_FORM_BROWSER2_PROTOCOL *FormBrowser2;
  SetupDialogProtocol *SetupDialog;
};

extern DriverServices gServices;
