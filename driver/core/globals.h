// The core's record: every piece of mutable driver state but the services
// and HII handles all layers read (driver/base/services.h). The entry point
// zeroes both records before anything else, so each start of the image begins
// from the state a freshly loaded image has, on firmware and on the host,
// where one process runs boot after boot.
#pragma once

#include "uefi/hii/package.h"
#include "uefi/platform/setup_defaults_protocol.h"
#include "uefi/system_table.h"

struct EFI_SMM_COMMUNICATION_PROTOCOL;
struct PlatformFeatureProtocol;
struct CallbackRegistryProtocol;
struct AudioAlertProtocol;
struct FormsetPrivate;

// A machine-data variable edited while the browser held no copy of it: kept
// by the driver until a save stores it or a discard drops it.
struct PendingVariableEdit {
  const EFI_GUID *Guid;  // null: the slot is free
  const CHAR16 *Name;
  UINT32 Attributes;      // as the variable had them when the edit began
  UINTN Size;             // bytes of the variable as stored
  UINT8 *Data;            // Size bytes, then one zero character
  EFI_STRING_ID TitleId;  // names the edit in a pop-up
};
constexpr UINTN kPendingVariableEdits = 4;  // VO_MUD, FactoryConfig, BuildId, VO_TAGS

struct DriverGlobals {
  // The four formset records, one pool block.
  FormsetPrivate *Formsets;

  // While the System Information fill runs: the package lists its
  // information map names (Main, Advanced, Security, the first of all),
  // found once for all its lines.
  BOOLEAN InfoListsFound;
  EFI_HII_HANDLE InfoLists[4];

  // Located on first use and kept.
  EFI_SMM_COMMUNICATION_PROTOCOL *SmmCommunication;
  PlatformFeatureProtocol *PlatformFeature;
  CallbackRegistryProtocol *CallbackRegistry;

  // The question table has been registered with the callback registry.
  UINT8 QuestionHandlersRegistered;

  // A password was created, changed or removed and not yet committed.
  BOOLEAN PasswordsChanged;
  // Machine-data edits the browser holds no copy of, not yet stored.
  PendingVariableEdit PendingEdits[kPendingVariableEdits];
  // An ExtractConfig came since the last Callback: a FORM_OPEN now begins a
  // browser session on freshly loaded stores.
  BOOLEAN StoresLoaded;
  // The browser's copy of SetupMiscMemFlags carries the pending-change mark
  // in this session (pending_mark.h).
  BOOLEAN PendingMarked;
  // The mark bit of this session (kPendingMarkFirst or kPendingMarkSecond);
  // 0 before the first. Stale: switched after a failed commit, set in the
  // browser at the next callback.
  UINT8 PendingMarkBit;
  BOOLEAN PendingMarkStale;
  // A save carried the mark bit of this session: the browser's saved copy
  // holds it now.
  BOOLEAN PendingMarkSaved;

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
