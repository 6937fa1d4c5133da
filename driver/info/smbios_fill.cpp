// Parses outside input: the records come from the platform's SMBIOS table.
// Every field is read through a bounded view; a record too short for a
// field (older SMBIOS versions) gives no line for that field.
#include "driver/info/smbios_fill.h"

#include "driver/base/format.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/variable.h"
#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "driver/info/info_lines.h"
#include "driver/info/spread_lines.h"

namespace {

// BIOS Information (type 0).
constexpr UINTN kBiosVersion = 0x05;
constexpr UINTN kBiosReleaseDate = 0x08;
// System Information (type 1).
constexpr UINTN kSystemProductName = 0x05;
constexpr UINTN kSystemSerialNumber = 0x07;
constexpr UINTN kSystemUuid = 0x08;
constexpr UINTN kSystemSkuNumber = 0x19;
constexpr UINTN kSystemFamily = 0x1A;
// Baseboard Information (type 2).
constexpr UINTN kBoardProduct = 0x05;
constexpr UINTN kBoardSerialNumber = 0x07;
// System Enclosure (type 3).
constexpr UINTN kChassisAssetTag = 0x08;
// Memory Device (type 17).
constexpr UINTN kDeviceSpeed = 0x15;
constexpr UINTN kConfiguredClockSpeed = 0x20;
// Memory Array Mapped Address (type 19).
constexpr UINTN kStartingAddress = 0x04;
constexpr UINTN kEndingAddress = 0x08;
constexpr UINTN kExtendedStartingAddress = 0x0F;
constexpr UINTN kExtendedEndingAddress = 0x17;
constexpr UINT32 kAddressInExtendedField = 0xFFFFFFFF;
// Portable Battery (type 22).
constexpr UINTN kSbdsSerialNumber = 0x10;
constexpr UINTN kSbdsManufactureDate = 0x12;

// Texts formatted into buffers of these sizes, in bytes.
constexpr UINTN kSystemBiosBytes = 200;  // 100 characters
constexpr UINTN kShortTextBytes = 100;
constexpr UINTN kBatteryTextBytes = 50;

// VO_TAGS: the asset tag is its first field, 81 characters.
constexpr UINTN kAssetTagField = 81;

VOID FillBiosLines(InfoStringServiceProtocol *service, const SmbiosRecordView &record) {
  PoolBuffer<CHAR16> line(static_cast<CHAR16 *>(PoolAllocZero(kSystemBiosBytes)));
  if (!line) return;
  PoolBuffer<CHAR16> version(SmbiosStringField(record, kBiosVersion));
  PoolBuffer<CHAR16> date(SmbiosStringField(record, kBiosReleaseDate));
  if (version) service->SetInfoString(info_id::kBiosVersion, version.Get());
  if (date) service->SetInfoString(info_id::kBiosReleaseDate, date.Get());
  FormatWide(line.Get(), kSystemBiosBytes, u"%s  %s", version ? version.Get() : u"", date ? date.Get() : u"");
  service->SetInfoString(info_id::kSystemBios, line.Get());
}

VOID FillSystemLines(InfoStringServiceProtocol *service, const SmbiosRecordView &record) {
  SetLineAndFree(service, info_id::kProductName, SmbiosStringField(record, kSystemProductName));
  SetLineAndFree(service, info_id::kSerialNumber, SmbiosStringField(record, kSystemSerialNumber));
  SetLineAndFree(service, info_id::kSkuNumber, SmbiosStringField(record, kSystemSkuNumber));
  if (record.Has(kSystemUuid, sizeof(EFI_GUID))) {
    EFI_GUID uuid;
    MemCopy(&uuid, record.Bytes + kSystemUuid, sizeof(uuid));
    CHAR16 text[kShortTextBytes / sizeof(CHAR16)];
    FormatWide(text, sizeof(text), u"%g", &uuid);
    service->SetInfoString(info_id::kUuid, text);
  }
  SetLineAndFree(service, info_id::kProductFamily, SmbiosStringField(record, kSystemFamily));
}

VOID FillBoardLines(InfoStringServiceProtocol *service, const SmbiosRecordView &record) {
  SetLineAndFree(service, info_id::kBoardCtNumber, SmbiosStringField(record, kBoardSerialNumber));
  SetLineAndFree(service, info_id::kBoardId, SmbiosStringField(record, kBoardProduct));
}

// The chassis asset tag, then the asset tag the technician stored in
// VO_TAGS (empty when it cannot be read).
VOID FillEnclosureLines(InfoStringServiceProtocol *service, const SmbiosRecordView &record) {
  PoolBuffer<CHAR16> chassisTag(SmbiosStringField(record, kChassisAssetTag));
  if (chassisTag && !EFI_ERROR(service->SetInfoString(info_id::kChassisAssetTag, chassisTag.Get()))) {
    SpreadOverTwoLines(chassisTag.Get(), info_id::kChassisAssetTag, info_id::kChassisAssetTagContinuation);
  }

  // The variable is measured within its bytes: a shorter one ends where it
  // ends (a last odd byte is half a character), a longer one is read as far
  // as its layout.
  CHAR16 tags[setup_variable_size::kVO_TAGS / sizeof(CHAR16)];
  MemZero(tags, sizeof(tags));
  PoolBuffer<UINT8> stored;
  UINTN size = 0;
  if (!EFI_ERROR(ReadVariableAlloc(u"VO_TAGS", &SetupVariableGuid, &stored, &size))) {
    MemCopy(tags, stored.Get(), (size < sizeof(tags) ? size : sizeof(tags)) & ~UINTN{1});
  }
  // The field ends at its 81st character even when the stored text has no
  // terminator there (the copy only; the ownership tag that follows is not
  // shown).
  tags[kAssetTagField] = 0;
  if (!EFI_ERROR(service->SetInfoString(info_id::kAssetTag, tags))) {
    SpreadOverTwoLines(tags, info_id::kAssetTag, info_id::kAssetTagContinuation);
  }
}

VOID FillMemorySpeed(InfoStringServiceProtocol *service, const SmbiosRecordView &record) {
  if (!record.Has(kDeviceSpeed, 2) || record.Word(kDeviceSpeed) == 0 || !record.Has(kConfiguredClockSpeed, 2)) return;
  CHAR16 text[kShortTextBytes / sizeof(CHAR16)];
  FormatWide(text, sizeof(text), u"%d MHz", UINT64{record.Word(kConfiguredClockSpeed)});
  service->SetInfoString(info_id::kMemorySpeed, text);
}

// The line shows the sum of every range seen so far, in megabytes, counted
// in 64 bits: a board maps its memory in several ranges (below and above
// 4 GB), and ranges past 4 TB use the extended addresses, in bytes, which
// the record holds when both 32-bit fields read 0xFFFFFFFF. A range that
// ends before it starts counts nothing.
VOID FillMemorySize(SmbiosFill *fill, const SmbiosRecordView &record) {
  if (!record.Has(kEndingAddress, 4)) return;
  UINT32 start = record.Dword(kStartingAddress);
  UINT32 end = record.Dword(kEndingAddress);
  UINT64 kilobytes = 0;
  if (start == kAddressInExtendedField && end == kAddressInExtendedField) {
    if (!record.Has(kExtendedEndingAddress, 8)) return;
    UINT64 startBytes =
        record.Dword(kExtendedStartingAddress) | static_cast<UINT64>(record.Dword(kExtendedStartingAddress + 4)) << 32;
    UINT64 endBytes =
        record.Dword(kExtendedEndingAddress) | static_cast<UINT64>(record.Dword(kExtendedEndingAddress + 4)) << 32;
    if (endBytes >= startBytes) kilobytes = ((endBytes - startBytes) >> 10) + 1;
  } else if (end >= start) {
    kilobytes = static_cast<UINT64>(end) - start + 1;
  }
  fill->MemoryKilobytes += kilobytes;
  CHAR16 text[kShortTextBytes / sizeof(CHAR16)];
  FormatWide(text, sizeof(text), u"%Ld MB", fill->MemoryKilobytes >> 10);
  fill->Service->SetInfoString(info_id::kMemorySize, text);
}

// SBDS serial number and manufacture date (bits 15..9 year - 1980, 8..5
// month, 4..0 day).
VOID FillBatteryLine(SmbiosFill *fill, const SmbiosRecordView &record) {
  if (fill->BatteryCount >= kBatteriesShown) return;
  UINTN index = fill->BatteryCount++;
  if (!record.Has(kSbdsManufactureDate, 2)) return;
  UINT16 serial = record.Word(kSbdsSerialNumber);
  UINT16 date = record.Word(kSbdsManufactureDate);
  CHAR16 text[kBatteryTextBytes / sizeof(CHAR16)];
  FormatWide(text, sizeof(text), u"%05d %04d/%02d/%02d", UINT64{serial}, UINT64{(date >> 9) + 1980U},
             UINT64{(date >> 5) & 0xFU}, UINT64{date & 0x1FU});
  fill->Service->SetInfoString(info_id::kPrimaryBattery + index, text);
}

}  // namespace

VOID WalkSmbiosRecords(EFI_SMBIOS_PROTOCOL *Smbios, SmbiosFill *Fill) {
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *header = nullptr;
  while (!EFI_ERROR(Smbios->GetNext(Smbios, &handle, nullptr, &header, nullptr))) {
    SmbiosRecordView record;
    if (!ViewSmbiosRecord(header, &record)) continue;
    switch (record.Type) {
      case EFI_SMBIOS_TYPE_BIOS_INFORMATION: FillBiosLines(Fill->Service, record); break;
      case EFI_SMBIOS_TYPE_SYSTEM_INFORMATION: FillSystemLines(Fill->Service, record); break;
      case EFI_SMBIOS_TYPE_BASEBOARD_INFORMATION: FillBoardLines(Fill->Service, record); break;
      case EFI_SMBIOS_TYPE_SYSTEM_ENCLOSURE: FillEnclosureLines(Fill->Service, record); break;
      case EFI_SMBIOS_TYPE_PROCESSOR_INFORMATION: FillProcessorLines(Fill, record); break;
      case EFI_SMBIOS_TYPE_CACHE_INFORMATION: CollectCacheRecord(&Fill->Caches, record); break;
      case EFI_SMBIOS_TYPE_MEMORY_DEVICE: FillMemorySpeed(Fill->Service, record); break;
      case EFI_SMBIOS_TYPE_MEMORY_ARRAY_MAPPED_ADDRESS: FillMemorySize(Fill, record); break;
      case EFI_SMBIOS_TYPE_PORTABLE_BATTERY: FillBatteryLine(Fill, record); break;
      default: break;
    }
  }
}
