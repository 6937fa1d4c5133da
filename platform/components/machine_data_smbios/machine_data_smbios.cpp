#include "platform/components/machine_data_smbios/machine_data_smbios.h"

#include "platform/components/smm/factory_variables.h"
#include "platform/components/support/memory.h"
#include "uefi/protocol/smbios.h"

namespace platform {
namespace {

constexpr UINTN kMudSize = 390;

// One string of a record that a VO_MUD field feeds.
struct MudString {
  EFI_SMBIOS_TYPE Type;
  UINT8 Offset;       // of the string number in the structure (header included)
  UINTN FieldOffset;  // byte offset of the field in VO_MUD
  UINTN FieldChars;   // characters of the field's slot
};

constexpr MudString kMudStrings[] = {
    {EFI_SMBIOS_TYPE_SYSTEM_INFORMATION, 0x05, 292, 41},     // Product Name
    {EFI_SMBIOS_TYPE_SYSTEM_INFORMATION, 0x07, 0, 33},       // Serial Number
    {EFI_SMBIOS_TYPE_SYSTEM_INFORMATION, 0x19, 66, 49},      // SKU Number
    {EFI_SMBIOS_TYPE_SYSTEM_INFORMATION, 0x1A, 164, 49},     // Family
    {EFI_SMBIOS_TYPE_BASEBOARD_INFORMATION, 0x07, 262, 15},  // board serial: the system board CT number
};

// The field as an SMBIOS string (at most 64 characters and the NUL).
void FieldText(const UINT8 *mud, const MudString &s, CHAR8 *text) {
  UINTN n = 0;
  for (UINTN i = 0; i < s.FieldChars && n < SMBIOS_STRING_MAX_LENGTH; ++i) {
    const CHAR16 c = static_cast<CHAR16>(mud[s.FieldOffset + 2 * i] | (mud[s.FieldOffset + 2 * i + 1] << 8));
    if (c == 0) break;
    text[n++] = c >= 0x20 && c < 0x7F ? static_cast<CHAR8>(c) : '?';
  }
  text[n] = 0;
}

// Bytes of the string set after the formatted area (its final NUL
// included) and the number of strings in it; 0 when it does not end within
// the PI limits.
UINTN StringSetSize(const UINT8 *set, UINTN *count) {
  *count = 0;
  if (set[0] == 0) return set[1] == 0 ? 2 : 0;
  UINTN at = 0;
  while (*count < 255) {
    UINTN start = at;
    while (set[at] != 0) {
      if (at - start == SMBIOS_STRING_MAX_LENGTH) return 0;
      ++at;
    }
    ++at;
    ++*count;
    if (set[at] == 0) return at + 1;
  }
  return 0;
}

// Adds the record again under its handle, with the string number at
// s.Offset pointing at text appended to its set (number 0 for an empty text).
EFI_STATUS ReAddWithString(EFI_SYSTEM_TABLE *st, EFI_SMBIOS_PROTOCOL *smbios, EFI_SMBIOS_HANDLE handle,
                           const EFI_SMBIOS_TABLE_HEADER *record, const MudString &s, const CHAR8 *text) {
  const UINT8 *bytes = reinterpret_cast<const UINT8 *>(record);
  UINTN count = 0;
  const UINTN setSize = StringSetSize(bytes + record->Length, &count);
  if (setSize == 0) return EFI_INVALID_PARAMETER;
  UINTN textLength = 0;
  while (text[textLength] != 0) ++textLength;
  if (textLength > 0 && count == 255) return EFI_OUT_OF_RESOURCES;

  EFI_BOOT_SERVICES *bs = st->BootServices;
  const UINTN size = record->Length + setSize + textLength + 1;
  auto *copy = static_cast<UINT8 *>(AllocateZeroed(bs, size));
  if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN at = record->Length;
  CopyBytes(copy, bytes, at);
  if (count > 0) {
    CopyBytes(copy + at, bytes + at, setSize - 1);  // the strings and their NULs, not the set's end
    at += setSize - 1;
  }
  if (textLength > 0) {
    CopyBytes(copy + at, text, textLength + 1);
    copy[s.Offset] = static_cast<UINT8>(count + 1);
  } else {
    copy[s.Offset] = 0;
  }
  // The rest is zero: the set's end (two NULs when it holds no string).

  EFI_STATUS status = smbios->Remove(smbios, handle);
  if (!EFI_ERROR(status)) {
    EFI_SMBIOS_HANDLE again = handle;
    status = smbios->Add(smbios, nullptr, &again, reinterpret_cast<EFI_SMBIOS_TABLE_HEADER *>(copy));
  }
  bs->FreePool(copy);
  return status;
}

EFI_STATUS UpdateOne(EFI_SYSTEM_TABLE *st, EFI_SMBIOS_PROTOCOL *smbios, const UINT8 *mud, const MudString &s) {
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE type = s.Type;
  EFI_SMBIOS_TABLE_HEADER *record = nullptr;
  if (EFI_ERROR(smbios->GetNext(smbios, &handle, &type, &record, nullptr)) || record == nullptr) return EFI_SUCCESS;
  if (record->Length <= s.Offset) return EFI_SUCCESS;  // an older layout without the field

  CHAR8 text[SMBIOS_STRING_MAX_LENGTH + 1];
  FieldText(mud, s, text);
  UINTN number = reinterpret_cast<const UINT8 *>(record)[s.Offset];
  if (number != 0 && text[0] != 0) {
    EFI_STATUS status = smbios->UpdateString(smbios, &handle, &number, text);
    if (status != EFI_NOT_FOUND) return status;
  }
  return ReAddWithString(st, smbios, handle, record, s, text);
}

}  // namespace

EFI_STATUS UpdateSmbiosFromMachineData(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || SystemTable->RuntimeServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  VOID *interface = nullptr;
  if (EFI_ERROR(SystemTable->BootServices->LocateProtocol(&EFI_SMBIOS_PROTOCOL_GUID, nullptr, &interface)) ||
      interface == nullptr) {
    return EFI_NOT_FOUND;
  }
  auto *smbios = static_cast<EFI_SMBIOS_PROTOCOL *>(interface);
  UINT8 mud[kMudSize];
  UINTN size = sizeof mud;
  UINT32 attributes = 0;
  if (EFI_ERROR(SystemTable->RuntimeServices->GetVariable(u"VO_MUD", &kFactoryVariableGuid, &attributes, &size, mud)) ||
      size != kMudSize) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS result = EFI_SUCCESS;
  for (const MudString &s : kMudStrings) {
    EFI_STATUS status = UpdateOne(SystemTable, smbios, mud, s);
    if (EFI_ERROR(status) && !EFI_ERROR(result)) result = status;
  }
  return result;
}

}  // namespace platform
