// Fuzz target: SMBIOS tables as other components publish them, read by the
// SMBIOS parts of the System Information fill (the record walk, the cache
// lines and the memory-slot lines, as FillSystemInformation runs them). The input is a series of records:
//   Type, Length, Handle (2 bytes), Length - 4 bytes of formatted area,
//   a count n and n bytes of string set;
// each record is handed out in a pool block of exactly its size with the
// string set closed by two NULs, as a producer's table holds it. The fill
// must read nothing outside a record, hand the service terminated texts
// only and leave no pool behind.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/base/memory.h"
#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "driver/info/cache_lines.h"
#include "driver/info/memory_slots.h"
#include "driver/info/smbios_fill.h"
#include "platform/host/boot.h"
#include "platform/host/machine.h"
#include "tests/fuzz/driver_on_one_boot.h"
#include "uefi/platform/info_string_service_protocol.h"
#include "uefi/protocol/smbios.h"

namespace {

std::vector<std::vector<uint8_t>> gRecords;

EFI_STATUS EFIAPI GetNext(const EFI_SMBIOS_PROTOCOL *, EFI_SMBIOS_HANDLE *handle, EFI_SMBIOS_TYPE *type,
                          EFI_SMBIOS_TABLE_HEADER **record, EFI_HANDLE *producer) {
  if (handle == nullptr || record == nullptr) return EFI_INVALID_PARAMETER;
  // The walk position is kept in the handle: the index of the record handed
  // out last (handles inside the records are fuzzed and may repeat).
  size_t next = *handle == SMBIOS_HANDLE_PI_RESERVED ? 0 : size_t{*handle} + 1;
  for (; next < gRecords.size(); ++next) {
    auto *header = reinterpret_cast<EFI_SMBIOS_TABLE_HEADER *>(gRecords[next].data());
    if (type != nullptr && header->Type != *type) continue;
    *handle = static_cast<EFI_SMBIOS_HANDLE>(next);
    *record = header;
    if (producer != nullptr) *producer = nullptr;
    return EFI_SUCCESS;
  }
  *handle = SMBIOS_HANDLE_PI_RESERVED;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI Refuse(...) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI SetInfoString(UINTN, const CHAR16 *text) {
  if (text == nullptr) abort();
  size_t n = 0;
  while (text[n] != 0) ++n;  // the sanitizer sees a text without terminator
  return EFI_SUCCESS;
}

EFI_SMBIOS_PROTOCOL gSmbios;
InfoStringServiceProtocol gService;

// The boot of the run, with the SMBIOS protocol and the service installed
// at the first input.
host::Boot &TheBoot() {
  static host::Boot *boot = [] {
    host::Boot *b = &fuzz_support::OneBoot();
    gSmbios.Add = reinterpret_cast<EFI_SMBIOS_ADD>(Refuse);
    gSmbios.UpdateString = reinterpret_cast<EFI_SMBIOS_UPDATE_STRING>(Refuse);
    gSmbios.Remove = reinterpret_cast<EFI_SMBIOS_REMOVE>(Refuse);
    gSmbios.GetNext = GetNext;
    gSmbios.MajorVersion = 3;
    gService.SetInfoString = SetInfoString;
    EFI_HANDLE handle = nullptr;
    b->BootServices()->InstallProtocolInterface(&handle, &EFI_SMBIOS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gSmbios);
    b->BootServices()->InstallProtocolInterface(&handle, &kInfoStringServiceProtocolGuid, EFI_NATIVE_INTERFACE,
                                                &gService);
    return b;
  }();
  return *boot;
}

void ParseRecords(const uint8_t *data, size_t size) {
  gRecords.clear();
  size_t at = 0;
  while (at + 4 <= size && gRecords.size() < 64) {
    uint8_t length = data[at + 1];
    size_t formatted = length > 4 ? length : 4;
    std::vector<uint8_t> record(data + at, data + at + 4);
    at += 4;
    for (size_t i = 4; i < formatted; ++i) record.push_back(at < size ? data[at++] : 0);
    size_t strings = at < size ? data[at++] : 0;
    for (size_t i = 0; i < strings && at < size; ++i) record.push_back(data[at++]);
    record.push_back(0);
    record.push_back(0);
    record.shrink_to_fit();
    gRecords.push_back(std::move(record));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  host::Boot &boot = TheBoot();
  fuzz_support::DriverOnOneBoot();
  ParseRecords(data, size);

  size_t blocks = boot.GetPool().LiveBlocks();
  SmbiosFill fill = {};
  fill.Service = &gService;
  WalkSmbiosRecords(&gSmbios, &fill);
  boot.RuntimeServices()->SetVariable(u"VoCpuFlags", &SetupVariableGuid,
                                      EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                                      sizeof(fill.CpuFlags), fill.CpuFlags);
  FillCacheLines(fill.Service, fill.Processors, &fill.Caches, fill.CpuFlags);
  FillMemorySlotLines(fill.Service);
  if (boot.GetPool().LiveBlocks() != blocks) abort();
  // Every heap block of the run is released, so the leak check has nothing
  // to scan for.
  std::vector<std::vector<uint8_t>>().swap(gRecords);
  return 0;
}
