// The platform's SMM side as the Setup driver sees it: the communication
// regions published in the configuration table, EFI_SMM_COMMUNICATION_PROTOCOL,
// and the handlers of the platform query and factory data messages.
#pragma once

#include "uefi/protocol/smm_communication.h"

namespace platform {

// Most regions the table offers (entry 0 included).
constexpr UINT32 kMaxCommRegions = 16;

struct SmmConfig {
  // Answers of the platform query for selectors 0 and 1; other selectors get
  // no answer (the byte stays as sent).
  UINT8 PlatformQueryAnswers[2];
  // Regions after entry 0 (entry 0 is one page kept for other users of the
  // table); 0 to kMaxCommRegions - 1.
  UINT32 FreeRegionCount;
  // Size of each of those regions in 4 KiB pages, at least 1.
  UINT32 RegionPages;
};

// Allocates the regions with AllocatePages, publishes the region table
// (every entry free, Type EfiConventionalMemory) in the configuration table
// and installs EFI_SMM_COMMUNICATION_PROTOCOL on a new handle. The SMM side
// keeps its own copy of the region bounds and accepts message buffers and
// texts only inside them. Once per boot. EFI_INVALID_PARAMETER for a bad
// configuration; on any failure nothing stays allocated or installed.
EFI_STATUS InstallSmmCommunication(EFI_SYSTEM_TABLE *SystemTable, const SmmConfig *Config);

// The SMM side copies each thing it reads from a communication buffer (the
// message header, the payload, a text) into its own memory once and checks
// and uses only the copy: outside SMM the buffer may change at any time, as
// another processor could change it while SMM runs. The hook, when set, is
// called right after each such read with the bytes just copied, and may
// change them; tests use it to show that a change after the read is not seen.
using SmmBufferReadHook = VOID (*)(VOID *Context, VOID *Source, UINTN Size);

// Sets the hook (null clears it) on the protocol InstallSmmCommunication
// installed; EFI_INVALID_PARAMETER for any other protocol.
EFI_STATUS SetSmmBufferReadHook(EFI_SMM_COMMUNICATION_PROTOCOL *Protocol, SmmBufferReadHook Hook, VOID *Context);

}  // namespace platform
