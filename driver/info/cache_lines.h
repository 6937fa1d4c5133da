// The "Cache Size (L1/L2/L3)" line of each processor, from the Cache
// Information records (SMBIOS type 7) that the walk collected.
#pragma once

#include "driver/info/smbios_record.h"
#include "uefi/platform/info_string_service_protocol.h"

// Each list keeps the first two records of its kind in walk order.
enum CacheListKind : UINT8 { kCacheLevel3 = 0, kCacheLevel2 = 1, kCacheLevel1Data = 2, kCacheLevel1Other = 3 };
constexpr UINTN kCacheListCount = 4;
constexpr UINTN kCacheListSlots = 2;

struct CacheLists {
  SmbiosRecordView Records[kCacheListCount][kCacheListSlots];
  UINT8 Count[kCacheListCount];
};

// Sorts a type 7 record into its list by the level in bits 1..0 of Cache
// Configuration and, for level 1, the System Cache Type; a full list drops
// it. A record too short for Cache Configuration is dropped.
VOID CollectCacheRecord(CacheLists *Lists, const SmbiosRecordView &Record);

// FormatCacheSize: Buffer holds 12 characters. Bit 15 of Size counts 64 KB
// units, else kilobytes; the size is shown in the largest unit that divides
// it ("64 KB", "6 MB", "0"). Returns the characters written.
constexpr UINTN kCacheSizeTextLength = 12;
UINTN FormatCacheSize(CHAR16 *Buffer, UINT16 Size);

// For processor index 0 and 1: when CpuFlags[index] is non-zero and
// Processors[index] is present, sets id 41 + index to "L1 / L2 / L3", the
// sizes of the records that belong to that processor (0 for none).
VOID FillCacheLines(InfoStringServiceProtocol *Service, const SmbiosRecordView Processors[2], const CacheLists *Lists,
                    const UINT8 *CpuFlags);
