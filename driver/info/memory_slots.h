// The memory-slot lines of the advanced page: for each Memory Device
// (SMBIOS type 17) a label (its Device Locator) and a value (size and
// manufacturer), under the processor whose memory array holds it; and the
// device counts of the first two Physical Memory Arrays (type 16) in
// VoCpuFlags, by which the forms show as many slot lines as there are
// devices.
#pragma once

#include "uefi/platform/info_string_service_protocol.h"

// Slot lines per processor, and the entries of the size table.
constexpr UINTN kMemorySlotLines = 8;

// Walks the SMBIOS table once. Once a read or write of VoCpuFlags fails the
// remaining records are passed over. SetInfoString statuses are ignored.
VOID FillMemorySlotLines(InfoStringServiceProtocol *Service);
