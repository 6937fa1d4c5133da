// The two messages the Setup driver sends to the platform's SMM handlers
// through EFI_SMM_COMMUNICATION_PROTOCOL: each is an EFI_SMM_COMMUNICATE_HEADER
// followed by one of the payloads below, laid out byte for byte.
#pragma once

#include "uefi/base.h"

// Platform query: one selector, one answer byte.
constexpr EFI_GUID kPlatformQueryMessageGuid = {
    0xfefb7305, 0x20a7, 0x4780, {0x88, 0x48, 0xf8, 0xac, 0xfe, 0xae, 0xb7, 0x2e}};

struct PlatformQueryPayload {
  UINT8 Selector;
  UINT8 Answer;  // sent as 0, filled by the handler
};
static_assert(sizeof(PlatformQueryPayload) == 2);

constexpr UINT8 kQueryPlatformSupport = 0;  // nonzero answer: show "Clear Password Jumper"
constexpr UINT8 kQueryJumperRemoved = 1;    // nonzero answer: the clear-password jumper is removed

// Factory data: check or store the feature-byte text, store the build-ID text.
constexpr EFI_GUID kFactoryDataMessageGuid = {
    0x3b46cda7, 0x0bd6, 0x4323, {0xa0, 0x3b, 0xbd, 0xf9, 0x4a, 0x02, 0x3f, 0x0a}};

struct FactoryDataPayload {
  UINT8 Kind;
  UINT8 Reserved[7];
  // Physical address of a NUL-terminated UCS-2 text in another communication
  // region, or 0.
  UINT64 TextAddress;
  // Sent as EFI_INVALID_PARAMETER, overwritten by the handler.
  UINT64 Status;
};
static_assert(sizeof(FactoryDataPayload) == 24);
static_assert(offsetof(FactoryDataPayload, TextAddress) == 8);
static_assert(offsetof(FactoryDataPayload, Status) == 16);

constexpr UINT8 kFactoryDataCheckFeatureByte = 0;
constexpr UINT8 kFactoryDataStoreFeatureByte = 1;
constexpr UINT8 kFactoryDataStoreBuildId = 2;

// Whole message sizes: 24-byte header plus payload.
constexpr UINTN kPlatformQueryMessageSize = 26;
constexpr UINTN kFactoryDataMessageSize = 48;
