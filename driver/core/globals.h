// Every piece of mutable driver state lives in this one record. The entry
// point zeroes it before anything else, so each start of the image begins
// from the state a freshly loaded image has, on firmware and on the host,
// where one process runs boot after boot.
#pragma once

#include "uefi/hii/package.h"
#include "uefi/platform/setup_defaults_protocol.h"
#include "uefi/system_table.h"

struct EFI_HII_STRING_PROTOCOL;
struct EFI_HII_DATABASE_PROTOCOL;
struct EFI_HII_CONFIG_ROUTING_PROTOCOL;
struct EFI_FORM_BROWSER2_PROTOCOL;
struct EFI_SMM_COMMUNICATION_PROTOCOL;
struct SetupDialogProtocol;
struct PlatformFeatureProtocol;
struct CallbackRegistryProtocol;
struct AudioAlertProtocol;
struct FormsetPrivate;

struct DriverGlobals {
  EFI_HANDLE ImageHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_BOOT_SERVICES *BootServices;
  EFI_RUNTIME_SERVICES *RuntimeServices;

  // HII services located at start; the support layer assumes them present.
  EFI_HII_STRING_PROTOCOL *HiiString;
  EFI_HII_DATABASE_PROTOCOL *HiiDatabase;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *HiiConfigRouting;
  // The strings-only package list that serves every text code shows.
  EFI_HII_HANDLE SharedStringsHandle;

  // PlatformSetupProtocol: located at start or, while absent, on its
  // installation. Nothing else of the driver consults it.
  VOID *PlatformSetup;
  UINT8 PlatformSetupPresent;

  // The four formset records, one pool block.
  FormsetPrivate *Formsets;

  // While the System Information fill runs: the package lists its
  // information map names (Main, Advanced, Security, the first of all),
  // found once for all its lines.
  BOOLEAN InfoListsFound;
  EFI_HII_HANDLE InfoLists[4];

  // Located on first use and kept.
  EFI_FORM_BROWSER2_PROTOCOL *FormBrowser2;
  SetupDialogProtocol *SetupDialog;
  EFI_SMM_COMMUNICATION_PROTOCOL *SmmCommunication;
  PlatformFeatureProtocol *PlatformFeature;
  CallbackRegistryProtocol *CallbackRegistry;

  // The question table has been registered with the callback registry.
  UINT8 QuestionHandlersRegistered;

  // A password was created, changed or removed and not yet committed.
  BOOLEAN PasswordsChanged;

  // AudioAlertProtocol and the copy of VO_AudioAlert, kept from their first
  // successful lookup for the driver's life.
  AudioAlertProtocol *AudioAlert;
  VOID *AudioAlertSettings;
  UINTN AudioAlertSettingsSize;

  // Start-up flags: the PlatformSupport image and the two feature records.
  UINT8 PlatformSupport[39];  // setup_variable_size::kPlatformSupport (checked where it is written)
  UINT8 FeatureRecord[32];
  UINT8 FeatureRecordAtEndOfDxe[32];

  // Requests to SetupDefaultsProtocol: one per caller, all pointing to the
  // one shared entry; InitDefaultsRequest fills them before every call.
  DefaultsRequestEntry DefaultsEntry;
  DefaultsRequest SaveCustomDefaultsRequest;
  DefaultsRequest ApplyCustomDefaultsRequest;
  DefaultsRequest ApplyFactoryDefaultsRequest;
  DefaultsRequest RestoreSecurityRequest;
};

extern DriverGlobals gDriver;
