// SMM message channel. The region table is platform data read in place; its
// entries are stepped with a fixed stride of 40 bytes from offset 16.
#include "driver/core/smm_channel.h"

#include "driver/base/bounded_string.h"
#include "driver/base/locate.h"
#include "driver/base/memory.h"
#include "driver/base/services.h"
#include "driver/core/globals.h"
#include "uefi/protocol/smm_communication.h"

namespace {

// Entry 0 starts at byte 16 and entry 1 at 16 + 40 = 56.
constexpr UINTN kEntriesOffset = 16;
constexpr UINTN kEntryStride = 40;
constexpr UINTN kPageSize = 4096;

// Type points into the table itself, so that writing through it claims or frees the region; the
// other two fields are copies.
struct RegionEntry {
  UINT32 *Type;
  UINT64 PhysicalStart;
  UINT64 NumberOfPages;
};

UINT32 EntryCount(UINT8 *table) {
  UINT32 count;
  MemCopy(&count, table + 4, sizeof(count));
  return count;
}

RegionEntry Entry(UINT8 *table, UINTN index) {
  UINT8 *entry = table + kEntriesOffset + kEntryStride * index;
  RegionEntry result;
  result.Type = reinterpret_cast<UINT32 *>(entry);
  MemCopy(&result.PhysicalStart, entry + 8, sizeof(UINT64));
  MemCopy(&result.NumberOfPages, entry + 24, sizeof(UINT64));
  return result;
}

// The communicate header: which handler, and how long the payload is.
#pragma pack(push, 1)
struct CommHeader {
  EFI_GUID HeaderGuid;
  // Counts the payload alone, without the 24 bytes of this header.
  UINT64 MessageLength;
};
#pragma pack(pop)
static_assert(sizeof(CommHeader) == 24);

}  // namespace

EFI_STATUS FindCommRegionTable(VOID **Table) {
  EFI_SYSTEM_TABLE *st = gServices.SystemTable;
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i) {
    if (GuidEquals(st->ConfigurationTable[i].VendorGuid, SMM_COMMUNICATION_REGION_TABLE_GUID)) {
      *Table = st->ConfigurationTable[i].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Claims the first free region that is large enough and clears the Size bytes asked for. The
// region's type doubles as its in-use mark: conventional memory is free, reserved memory is taken.
// A single region cannot be given back; SendCommBuffer frees them together, so each claim has to
// be followed by a send.
EFI_STATUS AllocCommBuffer(VOID **Buffer, UINTN Size) {
  if (Size == 0) return EFI_INVALID_PARAMETER;
  VOID *tableAddress = nullptr;
  if (FindCommRegionTable(&tableAddress) != EFI_SUCCESS || tableAddress == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT8 *table = static_cast<UINT8 *>(tableAddress);
  UINT32 count = EntryCount(table);
  // Entry 0 is never claimed here, nor released by SendCommBuffer. A table with a count of 0 or 1
  // therefore offers nothing.
  for (UINT32 i = 1; i < count; ++i) {
    RegionEntry entry = Entry(table, i);
    if (*entry.Type != EfiConventionalMemory) continue;
    // The first test keeps the multiplication from wrapping. For a Size of 5000, a region of one
    // page (4096 bytes) is passed over and one of two pages (8192 bytes) is taken.
    if (entry.NumberOfPages > ~UINT64(0) / kPageSize || entry.NumberOfPages * kPageSize < Size) continue;
    *entry.Type = EfiReservedMemoryType;
    *Buffer = reinterpret_cast<VOID *>(static_cast<UINTN>(entry.PhysicalStart));
    MemZero(*Buffer, Size);
    return EFI_SUCCESS;
  }
  return EFI_OUT_OF_RESOURCES;
}

// Sends the message and then releases the regions, also when the protocol is absent or Communicate
// fails. Only a null Size returns before the release.
EFI_STATUS SendCommBuffer(VOID *Buffer, UINTN *Size) {
  if (Size == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status;
  if (gDriver.SmmCommunication == nullptr) {
    gDriver.SmmCommunication =
        static_cast<EFI_SMM_COMMUNICATION_PROTOCOL *>(LocateInterface(&EFI_SMM_COMMUNICATION_PROTOCOL_GUID));
  }
  if (gDriver.SmmCommunication == nullptr) {
    status = EFI_NOT_FOUND;
  } else {
    status = gDriver.SmmCommunication->Communicate(gDriver.SmmCommunication, Buffer, Size);
  }

  // Every region is free again after a send, the text's included.
  VOID *tableAddress = nullptr;
  if (FindCommRegionTable(&tableAddress) == EFI_SUCCESS && tableAddress != nullptr) {
    UINT8 *table = static_cast<UINT8 *>(tableAddress);
    UINT32 count = EntryCount(table);
    for (UINT32 i = 1; i < count; ++i) *Entry(table, i).Type = EfiConventionalMemory;
  }
  return status;
}

// Exchanges two bytes in place. The send status is not reported; without the communication
// protocol the buffer is unchanged, and the caller gets its own bytes back.
VOID QueryPlatform(UINT8 *Payload) {
  VOID *buffer = nullptr;
  if (AllocCommBuffer(&buffer, kPlatformQueryMessageSize) != EFI_SUCCESS) return;
  UINT8 *message = static_cast<UINT8 *>(buffer);
  CommHeader header = {kPlatformQueryMessageGuid, 2};
  MemCopy(message, &header, sizeof(header));
  MemCopy(message + sizeof(header), Payload, 2);
  UINTN size = kPlatformQueryMessageSize;
  SendCommBuffer(message, &size);
  // The region is already marked free, but its contents stay until it is claimed and cleared
  // again, so no AllocCommBuffer may come between the send and this copy.
  MemCopy(Payload, message + sizeof(header), 2);
}

// Uses up to two regions, one for the message and one for the text, both held until the send. The
// text must end with a zero character, because its length is found by scanning.
EFI_STATUS SubmitFactoryData(FactoryDataRequest *Request) {
  VOID *buffer = nullptr;
  EFI_STATUS status = AllocCommBuffer(&buffer, kFactoryDataMessageSize);
  if (status != EFI_SUCCESS) return status;

  UINT64 textAddress = 0;
  if (Request->Text != nullptr) {
    // Counts the terminator too: a text of two characters takes (2 + 1) * 2 = 6 bytes.
    UINTN textBytes = (StrLength(Request->Text) + 1) * sizeof(CHAR16);
    VOID *text = nullptr;
    if (AllocCommBuffer(&text, textBytes) == EFI_SUCCESS) {
      MemCopy(text, Request->Text, textBytes);
      // The message carries only the address of the text. It stays 0 when there is no text or no
      // region for it.
      textAddress = reinterpret_cast<UINTN>(text);
    }
  }

  UINT8 *message = static_cast<UINT8 *>(buffer);
  CommHeader header = {kFactoryDataMessageGuid, sizeof(FactoryDataPayload)};
  FactoryDataPayload payload = {};
  payload.Kind = Request->Kind;
  payload.TextAddress = textAddress;
  // The caller's preset status goes out with the message and is read back afterwards. Since the
  // result of SendCommBuffer is not used, this preset is what a message that was never delivered
  // returns; SetupRouteConfig presets EFI_INVALID_PARAMETER, so such a save counts as failed.
  payload.Status = Request->Status;
  MemCopy(message, &header, sizeof(header));
  MemCopy(message + sizeof(header), &payload, sizeof(payload));

  UINTN size = kFactoryDataMessageSize;
  SendCommBuffer(message, &size);

  MemCopy(&payload, message + sizeof(header), sizeof(payload));
  Request->Status = payload.Status;
  return Request->Status;
}
