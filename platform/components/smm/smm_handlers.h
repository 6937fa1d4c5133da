// The SMM message handlers and what they share with the communication
// protocol. Internal to platform/components/smm.
#pragma once

#include "platform/components/smm/smm_communication.h"
#include "uefi/protocol/smm_communication.h"

namespace platform {

struct SmmRegion {
  UINT64 Start;
  UINT64 Size;
};

struct SmmCommunication {
  EFI_SMM_COMMUNICATION_PROTOCOL Protocol;  // first: the instance is found from This
  EFI_BOOT_SERVICES *BootServices;
  EFI_RUNTIME_SERVICES *RuntimeServices;
  UINT8 PlatformQueryAnswers[2];
  UINT32 RegionCount;
  SmmRegion Regions[kMaxCommRegions];  // SMM's own copy; the published table is not trusted
  SmmBufferReadHook ReadHook;          // null outside tests
  VOID *ReadHookContext;
};

// Copies Size bytes at Source, inside a communication region, into Copy in
// SMM's memory: the only way the handlers read a buffer from outside SMM.
VOID ReadCommBuffer(const SmmCommunication *Smm, VOID *Copy, VOID *Source, UINTN Size);

// True when Size bytes at Address lie inside one region.
bool InRegion(const SmmCommunication *Smm, UINT64 Address, UINT64 Size);

// Handlers: Data is the message payload, Length its MessageLength (already
// checked to lie inside a region). They read the payload once with
// ReadCommBuffer, work on that copy, answer inside the payload and return
// EFI_SUCCESS once the message was handled, EFI_BAD_BUFFER_SIZE when the
// payload is too short to be answered.
EFI_STATUS HandlePlatformQuery(SmmCommunication *Smm, UINT8 *Data, UINTN Length);
EFI_STATUS HandleFactoryData(SmmCommunication *Smm, UINT8 *Data, UINTN Length);

}  // namespace platform
