#include "driver/info/memory_slots.h"

#include "driver/base/bounded_string.h"
#include "driver/base/format.h"
#include "driver/base/locate.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/content/setup_variables.h"
#include "driver/info/info_lines.h"
#include "driver/info/smbios_record.h"

namespace {

// Physical Memory Array (type 16).
constexpr UINTN kNumberOfDevices = 0x0D;
// Memory Device (type 17).
constexpr UINTN kMemoryArrayHandle = 0x04;
constexpr UINTN kSize = 0x0C;
constexpr UINTN kDeviceLocator = 0x10;
constexpr UINTN kManufacturer = 0x17;
constexpr UINTN kExtendedSize = 0x1C;

// Special values and the unit bit of the 16-bit size field; without them the field counts
// megabytes.
constexpr UINT16 kSizeUnknown = 0xFFFF;
constexpr UINT16 kSizeExtended = 0x7FFF;
constexpr UINT16 kSizeInKilobytes = 0x8000;

// The first eight devices of an array have the eight lines; later ones are
// left out rather than written over the lines of the first ones (a board
// with sixteen slots shows slots 1 to 8).
constexpr UINTN kLastDeviceWithLine = kMemorySlotLines;

// Counted in characters with the terminator: "128 GB" fills all seven.
constexpr UINTN kSizeTextLength = 7;
constexpr UINTN kArraysCounted = 2;

// State kept between records. It starts zeroed, so VariableStatus begins as success and no array
// is known yet.
struct SlotWalk {
  InfoStringServiceProtocol *Service;
  UINT16 *Sizes;  // kMemorySlotLines entries, gigabytes
  UINTN ArrayCount;
  UINT16 ArrayHandles[kArraysCounted];
  UINT8 DeviceNumber;
  EFI_STATUS VariableStatus;
};

VOID TakeMemoryArray(SlotWalk *walk, const SmbiosRecordView &record) {
  UINT8 image[setup_variable_size::kVoCpuFlags];
  MemZero(image, sizeof(image));
  UINTN size = sizeof(image);
  UINT32 attributes = 0;
  walk->VariableStatus =
      gServices.RuntimeServices->GetVariable(u"VoCpuFlags", &SetupVariableGuid, &attributes, &size, image);
  if (EFI_ERROR(walk->VariableStatus)) return;
  if (walk->ArrayCount < kArraysCounted) {
    UINT16 devices = record.Word(kNumberOfDevices);
    UINTN offset = 2 + 2 * walk->ArrayCount;
    image[offset] = static_cast<UINT8>(devices);
    image[offset + 1] = static_cast<UINT8>(devices >> 8);
    walk->DeviceNumber = 0;
    walk->ArrayHandles[walk->ArrayCount] = record.Handle;
    ++walk->ArrayCount;
  }
  walk->VariableStatus = gServices.RuntimeServices->SetVariable(
      u"VoCpuFlags", &SetupVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, size, image);
}

// The device's size in whole gigabytes (rounded down). A size counted in
// kilobytes is below one gigabyte.
UINT16 GigabytesOf(const SmbiosRecordView &record) {
  UINT16 size = record.Word(kSize);
  if (size == kSizeUnknown || (size & kSizeInKilobytes) != 0) return 0;
  // The marker sends the reader to the 32-bit field, also in megabytes: 65536 there gives 64.
  // Shifting the marker itself would give 31.
  if (size == kSizeExtended) return static_cast<UINT16>(record.Dword(kExtendedSize) >> 10);
  return static_cast<UINT16>(size >> 10);
}

// "Empty", "<n> GB", or "<n> GB <manufacturer>" (pool; null when the pool
// is exhausted).
CHAR16 *ValueText(UINT16 gigabytes, const CHAR16 *manufacturer) {
  CHAR16 sizeText[kSizeTextLength];
  if (gigabytes != 0) {
    FormatWide(sizeText, sizeof(sizeText), u"%d GB", UINT64{gigabytes});
  } else {
    FormatWide(sizeText, sizeof(sizeText), u"Empty");
  }
  BOOLEAN sizeAlone =
      gigabytes == 0 || manufacturer == nullptr || StrLength(manufacturer) == 0 || StrEqual(manufacturer, u"0000");
  if (sizeAlone) return static_cast<CHAR16 *>(PoolAllocCopy(sizeof(sizeText), sizeText));
  UINTN length = StrLength(sizeText) + 1 + StrLength(manufacturer);
  UINTN bytes = (length + 1) * sizeof(CHAR16);
  CHAR16 *value = static_cast<CHAR16 *>(PoolAlloc(bytes));
  if (value != nullptr) FormatWide(value, bytes, u"%s %s", sizeText, manufacturer);
  return value;
}

VOID TakeMemoryDevice(SlotWalk *walk, const SmbiosRecordView &record) {
  if (!record.Has(kSize, 2)) return;
  // Every device takes the next number, whatever its size; the number stops
  // at 255 rather than wrap.
  if (walk->DeviceNumber < 0xFF) ++walk->DeviceNumber;
  UINTN n = walk->DeviceNumber;
  if (n > kLastDeviceWithLine) return;
  UINTN line = n;
  walk->Sizes[line - 1] = GigabytesOf(record);
  UINT16 gigabytes = walk->Sizes[line - 1];

  PoolBuffer<CHAR16> manufacturer(SmbiosStringField(record, kManufacturer));
  PoolBuffer<CHAR16> locator(SmbiosStringField(record, kDeviceLocator));

  BOOLEAN firstArray = record.Word(kMemoryArrayHandle) == walk->ArrayHandles[0];
  UINTN labelId = (firstArray ? info_id::kSlotLabelBefore : info_id::kSecondSlotLabelBefore) + line;
  UINTN valueId = (firstArray ? info_id::kSlotValueBefore : info_id::kSecondSlotValueBefore) + line;
  if (locator) walk->Service->SetInfoString(labelId, locator.Get());
  SetLineAndFree(walk->Service, valueId, ValueText(gigabytes, manufacturer.Get()));
}

}  // namespace

VOID FillMemorySlotLines(InfoStringServiceProtocol *Service) {
  if (Service == nullptr) return;
  SlotWalk walk = {};
  walk.Service = Service;
  if (EFI_ERROR(PoolAllocZeroInto(&walk.Sizes, kMemorySlotLines * sizeof(UINT16)))) return;
  PoolBuffer<UINT16> sizes(walk.Sizes);

  auto *smbios = static_cast<EFI_SMBIOS_PROTOCOL *>(LocateInterface(&EFI_SMBIOS_PROTOCOL_GUID));
  if (smbios == nullptr) return;

  // This reserved handle makes GetNext start at the first record; each call then moves the handle
  // on, so skipping a record with continue still advances.
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *header = nullptr;
  while (!EFI_ERROR(smbios->GetNext(smbios, &handle, nullptr, &header, nullptr))) {
    if (EFI_ERROR(walk.VariableStatus)) continue;
    SmbiosRecordView record;
    if (!ViewSmbiosRecord(header, &record)) continue;
    if (record.Type == EFI_SMBIOS_TYPE_PHYSICAL_MEMORY_ARRAY) {
      TakeMemoryArray(&walk, record);
    } else if (record.Type == EFI_SMBIOS_TYPE_MEMORY_DEVICE) {
      TakeMemoryDevice(&walk, record);
    }
  }
}
