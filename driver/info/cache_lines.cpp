#include "driver/info/cache_lines.h"

#include "driver/base/format.h"
#include "driver/info/info_lines.h"

namespace {

// Cache Information (type 7) fields.
constexpr UINTN kCacheConfiguration = 0x05;
constexpr UINTN kInstalledSize = 0x09;
constexpr UINTN kSystemCacheType = 0x11;
constexpr UINT8 kCacheTypeInstruction = 3;
constexpr UINT8 kCacheTypeData = 4;
constexpr UINT8 kCacheTypeUnknown = 2;

// Processor Information (type 4): the handles of its caches.
constexpr UINTN kL1CacheHandle = 0x1A;
constexpr UINTN kL2CacheHandle = 0x1C;
constexpr UINTN kL3CacheHandle = 0x1E;
constexpr UINT16 kNoCacheHandle = 0xFFFF;

const CHAR16 *const kSizeSuffixes[] = {u"", u" KB", u" MB", u" GB"};

UINT8 CacheType(const SmbiosRecordView &record) {
  // A record too short to hold the type counts as unknown, so at level 1 it ends up in the list of
  // other caches.
  return record.Has(kSystemCacheType, 1) ? record.Byte(kSystemCacheType) : kCacheTypeUnknown;
}

UINT16 CacheHandleOf(const SmbiosRecordView &processor, UINTN offset) {
  return processor.Has(offset, 2) ? processor.Word(offset) : kNoCacheHandle;
}

BOOLEAN IsLevel1Of(const SmbiosRecordView &cache, UINT16 l1Handle, UINT8 type) {
  if (cache.Handle == l1Handle) return TRUE;
  return (cache.Word(kCacheConfiguration) & 0x3) == 0 && CacheType(cache) == type;
}

// The installed size of the last record of List that qualifies.
template <typename Qualifies>
UINT16 SizeFrom(const CacheLists *lists, CacheListKind kind, Qualifies qualifies) {
  UINT16 size = 0;
  for (UINTN slot = 0; slot < lists->Count[kind] && slot < kCacheListSlots; ++slot) {
    const SmbiosRecordView &record = lists->Records[kind][slot];
    if (qualifies(record)) size = record.Word(kInstalledSize);
  }
  return size;
}

}  // namespace

VOID CollectCacheRecord(CacheLists *Lists, const SmbiosRecordView &Record) {
  if (Lists == nullptr || !Record.Has(kCacheConfiguration, 2)) return;
  CacheListKind kind;
  switch (Record.Word(kCacheConfiguration) & 0x3) {
    case 2: kind = kCacheLevel3; break;
    case 1: kind = kCacheLevel2; break;
    default: kind = CacheType(Record) == kCacheTypeData ? kCacheLevel1Data : kCacheLevel1Other; break;
  }
  if (Lists->Count[kind] >= kCacheListSlots) return;
  Lists->Records[kind][Lists->Count[kind]++] = Record;
}

UINTN FormatCacheSize(CHAR16 *Buffer, UINT16 Size) {
  // Widened to 32 bits because 0x7FFF units of 64 KB make 2097088 KB. For example, 0x8060 is 96
  // units, or 6144 KB.
  UINT32 size = (Size & 0x8000) != 0 ? static_cast<UINT32>(Size & 0x7FFF) * 64 : Size;
  UINTN unit = 0;
  if (size != 0) {
    unit = 1;
    // Moves up a unit only while nothing is lost: 6144 becomes "6 MB", but 1536 is not a multiple
    // of 1024 and stays "1536 KB".
    while (size != 0 && size % 1024 == 0 && unit < 3) {
      size /= 1024;
      ++unit;
    }
  }
  // The longest result, such as "2097088 KB", has 10 characters and fits the 12 with its
  // terminator.
  return FormatWide(Buffer, kCacheSizeTextLength * sizeof(CHAR16), u"%d%s", UINT64{size}, kSizeSuffixes[unit]);
}

VOID FillCacheLines(InfoStringServiceProtocol *Service, const SmbiosRecordView Processors[2], const CacheLists *Lists,
                    const UINT8 *CpuFlags) {
  if (Service == nullptr || Processors == nullptr || Lists == nullptr || CpuFlags == nullptr) return;
  for (UINTN index = 0; index < 2; ++index) {
    const SmbiosRecordView &processor = Processors[index];
    if (CpuFlags[index] == 0 || !processor.Present()) continue;
    UINT16 l1 = CacheHandleOf(processor, kL1CacheHandle);
    UINT16 l2 = CacheHandleOf(processor, kL2CacheHandle);
    UINT16 l3 = CacheHandleOf(processor, kL3CacheHandle);

    UINT16 l1Data =
        SizeFrom(Lists, kCacheLevel1Data, [&](const SmbiosRecordView &r) { return IsLevel1Of(r, l1, kCacheTypeData); });
    UINT16 l1Other = SizeFrom(Lists, kCacheLevel1Other,
                              [&](const SmbiosRecordView &r) { return IsLevel1Of(r, l1, kCacheTypeInstruction); });
    UINT16 l2Size = SizeFrom(Lists, kCacheLevel2, [&](const SmbiosRecordView &r) { return r.Handle == l2; });
    UINT16 l3Size = SizeFrom(Lists, kCacheLevel3, [&](const SmbiosRecordView &r) { return r.Handle == l3; });

    CHAR16 texts[3][kCacheSizeTextLength];
    FormatCacheSize(texts[0], static_cast<UINT16>(l1Data + l1Other));
    FormatCacheSize(texts[1], l2Size);
    FormatCacheSize(texts[2], l3Size);
    CHAR16 line[48];  // 96 bytes
    FormatWide(line, sizeof(line), u"%s / %s / %s", texts[0], texts[1], texts[2]);
    Service->SetInfoString(info_id::kCacheSize + index, line);
  }
}
