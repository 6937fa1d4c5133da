// SetupDefaultsProtocol: the platform service that keeps and applies the
// factory and custom defaults of the Setup settings. Every function takes a
// DefaultsRequest as its only argument and carries no instance pointer; what
// the request's entry means is the service's own affair, callers fill it with
// the fixed values below right before each call.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kSetupDefaultsProtocolGuid = {
    0xb62097bb, 0x458d, 0x48fe, {0xb1, 0x0e, 0x17, 0x73, 0xb0, 0x43, 0x5b, 0x52}};

// The one entry a request points to: Kind is 4, the rest zero.
struct DefaultsRequestEntry {
  UINT32 Kind;
  UINT8 Reserved[12];
};
static_assert(sizeof(DefaultsRequestEntry) == 16);
static_assert(offsetof(DefaultsRequestEntry, Reserved) == 4);

constexpr UINT32 kDefaultsRequestEntryKind = 4;

// EntryCount is 1 and Entries points to one DefaultsRequestEntry.
struct DefaultsRequest {
  UINT8 EntryCount;
  UINT8 Reserved[7];
  DefaultsRequestEntry *Entries;
};
static_assert(sizeof(DefaultsRequest) == 16);
static_assert(offsetof(DefaultsRequest, Entries) == 8);

typedef EFI_STATUS(EFIAPI *SetupDefaultsFunction)(DefaultsRequest *Request);

struct SetupDefaultsProtocol {
  // Slot 0. Brings every setting back to its factory default.
  SetupDefaultsFunction LoadFactoryDefaults;
  // Slot 1. Brings every setting back to the saved custom defaults.
  SetupDefaultsFunction LoadCustomDefaults;
  // Slot 2. Keeps the custom-defaults variables ("<varstore>_CUSTOM_BS",
  // published by Setup just before) as the custom defaults.
  SetupDefaultsFunction SaveCustomDefaults;
  // Slot 3. Brings the security settings back to their factory defaults.
  SetupDefaultsFunction RestoreSecurityDefaults;
};
static_assert(sizeof(SetupDefaultsProtocol) == 4 * 8);
static_assert(offsetof(SetupDefaultsProtocol, LoadFactoryDefaults) == 0 * 8);
static_assert(offsetof(SetupDefaultsProtocol, LoadCustomDefaults) == 1 * 8);
static_assert(offsetof(SetupDefaultsProtocol, SaveCustomDefaults) == 2 * 8);
static_assert(offsetof(SetupDefaultsProtocol, RestoreSecurityDefaults) == 3 * 8);
