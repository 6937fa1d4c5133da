// The channel to the platform's SMM code: message buffers carved out of the
// communication regions the platform publishes, and the two messages.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kPlatformQueryMessageGuid = {
    0xfefb7305, 0x20a7, 0x4780, {0x88, 0x48, 0xf8, 0xac, 0xfe, 0xae, 0xb7, 0x2e}};
constexpr EFI_GUID kFactoryDataMessageGuid = {
    0x3b46cda7, 0x0bd6, 0x4323, {0xa0, 0x3b, 0xbd, 0xf9, 0x4a, 0x02, 0x3f, 0x0a}};

// Platform query selectors.
constexpr UINT8 kQueryPlatformSupport = 0;   // answer becomes PlatformSupport byte 27
constexpr UINT8 kQueryJumperRemoved = 1;     // nonzero: clear-password jumper removed

// Factory data kinds.
constexpr UINT8 kFactoryDataCheckFeatureByte = 0;
constexpr UINT8 kFactoryDataStoreFeatureByte = 1;
constexpr UINT8 kFactoryDataStoreBuildId = 2;

constexpr UINTN kPlatformQueryMessageSize = 26;
constexpr UINTN kFactoryDataMessageSize = 48;

// The caller's side of a factory data message. Status is preset to
// EFI_INVALID_PARAMETER by the caller and receives the handler's answer.
struct FactoryDataRequest {
  UINT8 Kind;
  const CHAR16 *Text;
  EFI_STATUS Status;
};

// Returns the communication region table from the configuration table.
EFI_STATUS FindCommRegionTable(VOID **Table);

// Takes the first free region of at least Size bytes, zeroes Size bytes of it.
EFI_STATUS AllocCommBuffer(VOID **Buffer, UINTN Size);

// Sends Buffer through the SMM communication protocol; frees every region.
EFI_STATUS SendCommBuffer(VOID *Buffer, UINTN *Size);

// Payload: {Selector, Answer}; Answer stays as it was when nobody answers.
VOID QueryPlatform(UINT8 *Payload);

// Sends a factory data message; returns the handler's status, which is also
// stored in Request->Status.
EFI_STATUS SubmitFactoryData(FactoryDataRequest *Request);
