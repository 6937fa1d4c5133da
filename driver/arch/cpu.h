// The processor: identification and model-specific registers. Firmware
// executes the instructions; the host answers from the machine's profile.
#pragma once

#include "uefi/base.h"

// IA32_BIOS_SIGN_ID: after a write of 0 and CPUID leaf 1, bits 63..32 hold
// the revision of the microcode update the processor runs.
constexpr UINT32 kMsrBiosSignId = 0x8B;

// CPUID with Leaf in EAX and 0 in ECX; stores EAX, EBX, ECX and EDX through
// the pointers that are not null.
VOID CpuId(UINT32 Leaf, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx);

// RDMSR / WRMSR of the running processor.
UINT64 ReadMsr(UINT32 Index);
VOID WriteMsr(UINT32 Index, UINT64 Value);
