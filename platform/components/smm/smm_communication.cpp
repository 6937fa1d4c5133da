// Message buffers come from outside SMM: the header is read only after the
// buffer is known to lie inside a communication region, copied once, and the
// payload length of that copy is checked against the buffer before a handler
// sees it.
#include "platform/components/smm/smm_communication.h"

#include "platform/components/smm/smm_handlers.h"
#include "platform/components/support/memory.h"
#include "uefi/platform/smm_messages.h"

namespace platform {
namespace {

constexpr UINT64 kPageSize = 4096;
// The offset of Data, not sizeof the header, because sizeof would count the Data member as well.
constexpr UINTN kHeaderSize = offsetof(EFI_SMM_COMMUNICATE_HEADER, Data);

// The header as it lies at the start of every message.
struct MessageHeader {
  EFI_GUID HeaderGuid;
  UINT64 MessageLength;
};
static_assert(sizeof(MessageHeader) == kHeaderSize);

EFI_STATUS EFIAPI Communicate(const EFI_SMM_COMMUNICATION_PROTOCOL *This, VOID *CommBuffer, UINTN *CommSize) {
  if (This == nullptr || CommBuffer == nullptr) return EFI_INVALID_PARAMETER;
  SmmCommunication *smm = reinterpret_cast<SmmCommunication *>(const_cast<EFI_SMM_COMMUNICATION_PROTOCOL *>(This));
  UINT64 address = reinterpret_cast<UINTN>(CommBuffer);

  if (!InRegion(smm, address, kHeaderSize)) return EFI_ACCESS_DENIED;
  MessageHeader header;
  ReadCommBuffer(smm, &header, CommBuffer, sizeof(header));
  UINT64 length = header.MessageLength;
  if (length > ~UINT64(0) - kHeaderSize) return EFI_BAD_BUFFER_SIZE;
  UINT64 size = CommSize != nullptr ? *CommSize : kHeaderSize + length;
  if (size < kHeaderSize + length) return EFI_BAD_BUFFER_SIZE;
  if (!InRegion(smm, address, size)) return EFI_ACCESS_DENIED;

  UINT8 *payload = static_cast<UINT8 *>(CommBuffer) + kHeaderSize;
  if (GuidEquals(header.HeaderGuid, kPlatformQueryMessageGuid)) {
    return HandlePlatformQuery(smm, payload, static_cast<UINTN>(length));
  }
  if (GuidEquals(header.HeaderGuid, kFactoryDataMessageGuid)) {
    return HandleFactoryData(smm, payload, static_cast<UINTN>(length));
  }
  return EFI_NOT_FOUND;
}

VOID FreeRegions(EFI_BOOT_SERVICES *bs, const SmmCommunication *smm) {
  for (UINT32 i = 0; i < smm->RegionCount; ++i) {
    bs->FreePages(smm->Regions[i].Start, static_cast<UINTN>(smm->Regions[i].Size / kPageSize));
  }
}

}  // namespace

VOID ReadCommBuffer(const SmmCommunication *Smm, VOID *Copy, VOID *Source, UINTN Size) {
  CopyBytes(Copy, Source, Size);
  if (Smm->ReadHook != nullptr) Smm->ReadHook(Smm->ReadHookContext, Source, Size);
}

EFI_STATUS SetSmmBufferReadHook(EFI_SMM_COMMUNICATION_PROTOCOL *Protocol, SmmBufferReadHook Hook, VOID *Context) {
  if (Protocol == nullptr || Protocol->Communicate != Communicate) return EFI_INVALID_PARAMETER;
  SmmCommunication *smm = reinterpret_cast<SmmCommunication *>(Protocol);
  smm->ReadHook = Hook;
  smm->ReadHookContext = Context;
  return EFI_SUCCESS;
}

// The range must fit inside one region; one that spans two adjacent regions is refused.
// Subtracting instead of adding Address and Size avoids overflow. With Start 0x1000 and Size
// 0x1000, address 0x1F00 leaves 0x100 bytes, so a size of 0x100 passes and 0x101 fails.
bool InRegion(const SmmCommunication *Smm, UINT64 Address, UINT64 Size) {
  for (UINT32 i = 0; i < Smm->RegionCount; ++i) {
    const SmmRegion &r = Smm->Regions[i];
    if (Address >= r.Start && Address - r.Start <= r.Size && Size <= r.Size - (Address - r.Start)) return true;
  }
  return false;
}

EFI_STATUS InstallSmmCommunication(EFI_SYSTEM_TABLE *SystemTable, const SmmConfig *Config) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || Config == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Config->FreeRegionCount >= kMaxCommRegions || Config->RegionPages == 0 || Config->RegionPages > 256) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  SmmCommunication *smm = static_cast<SmmCommunication *>(AllocateZeroed(bs, sizeof(SmmCommunication)));
  if (smm == nullptr) return EFI_OUT_OF_RESOURCES;
  smm->Protocol.Communicate = Communicate;
  smm->BootServices = bs;
  smm->RuntimeServices = SystemTable->RuntimeServices;
  smm->PlatformQueryAnswers[0] = Config->PlatformQueryAnswers[0];
  smm->PlatformQueryAnswers[1] = Config->PlatformQueryAnswers[1];

  UINT32 count = 1 + Config->FreeRegionCount;
  UINTN tableSize = sizeof(SMM_COMMUNICATION_REGION_TABLE) + count * sizeof(EFI_MEMORY_DESCRIPTOR);
  UINT8 *table = static_cast<UINT8 *>(AllocateZeroed(bs, tableSize));
  EFI_STATUS status = table != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;

  for (UINT32 i = 0; i < count && !EFI_ERROR(status); ++i) {
    UINTN pages = i == 0 ? 1 : Config->RegionPages;
    EFI_PHYSICAL_ADDRESS start = 0;
    status = bs->AllocatePages(AllocateAnyPages, EfiRuntimeServicesData, pages, &start);
    if (EFI_ERROR(status)) break;
    smm->Regions[smm->RegionCount++] = {start, pages * kPageSize};
    EFI_MEMORY_DESCRIPTOR entry = {};
    entry.Type = EfiConventionalMemory;
    entry.PhysicalStart = start;
    entry.NumberOfPages = pages;
    CopyBytes(table + sizeof(SMM_COMMUNICATION_REGION_TABLE) + i * sizeof(EFI_MEMORY_DESCRIPTOR), &entry,
              sizeof(entry));
  }
  if (!EFI_ERROR(status)) {
    SMM_COMMUNICATION_REGION_TABLE header = {SMM_COMMUNICATION_REGION_TABLE_VERSION, count,
                                             sizeof(EFI_MEMORY_DESCRIPTOR), 0};
    CopyBytes(table, &header, sizeof(header));
    status = bs->InstallConfigurationTable(&SMM_COMMUNICATION_REGION_TABLE_GUID, table);
  }
  if (!EFI_ERROR(status)) {
    EFI_HANDLE handle = nullptr;
    status = bs->InstallProtocolInterface(&handle, &EFI_SMM_COMMUNICATION_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                          &smm->Protocol);
    if (EFI_ERROR(status)) bs->InstallConfigurationTable(&SMM_COMMUNICATION_REGION_TABLE_GUID, nullptr);
  }
  if (EFI_ERROR(status)) {
    FreeRegions(bs, smm);
    FreeIfSet(bs, table);
    bs->FreePool(smm);
  }
  return status;
}

}  // namespace platform
