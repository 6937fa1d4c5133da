// The SMBIOS part of the System Information fill: one walk over every
// record, the lines each record type gives, and what the walk collects for
// the processor cache lines.
#pragma once

#include "driver/info/cache_lines.h"
#include "driver/info/smbios_record.h"
#include "uefi/platform/info_string_service_protocol.h"

constexpr UINTN kCpuFlagsSize = 6;
constexpr UINTN kProcessorsShown = 2;
constexpr UINTN kBatteriesShown = 2;

struct SmbiosFill {
  InfoStringServiceProtocol *Service;
  // The VoCpuFlags image: bytes 0 and 1 mark the processors found.
  UINT8 CpuFlags[kCpuFlagsSize];
  SmbiosRecordView Processors[kProcessorsShown];
  UINTN ProcessorCount;
  UINTN BatteryCount;
  UINT64 MemoryKilobytes;  // the type 19 ranges seen so far
  CacheLists Caches;
};

// Walks the records from the start until GetNext fails, applying the rule of
// each record's type.
VOID WalkSmbiosRecords(EFI_SMBIOS_PROTOCOL *Smbios, SmbiosFill *Fill);

// Type 4: the processor of walk index Fill->ProcessorCount (0 or 1): its
// version, speed, stepping and microcode lines; remembers it and marks it
// in CpuFlags.
VOID FillProcessorLines(SmbiosFill *Fill, const SmbiosRecordView &Record);
