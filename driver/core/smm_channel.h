// The channel to the platform's SMM code: message buffers carved out of the
// communication regions the platform publishes, and the two messages.
#pragma once

#include "uefi/platform/smm_messages.h"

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
