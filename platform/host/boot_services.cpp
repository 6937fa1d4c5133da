// The boot-services table of a host boot: each slot forwards to the part of
// the current Boot that emulates it.
#include <cstring>

#include "platform/host/boot.h"

namespace host {
namespace {

// Looks the boot up again on every call. The slots are plain function pointers without a context
// argument, so one filled table serves whichever Boot is current when a call arrives.
Boot &B() { return Boot::Current(); }

// Returns the previous TPL, which the caller hands back to RestoreTpl. A refused request returns
// the unchanged TPL and is only noted in the dispatcher's error list, since this signature has no
// status.
EFI_TPL EFIAPI RaiseTpl(EFI_TPL NewTpl) { return B().Events().Raise(NewTpl); }
// Notify functions queued above OldTpl run inside this call, so the caller's own state must be
// consistent before it restores.
VOID EFIAPI RestoreTpl(EFI_TPL OldTpl) { B().Events().Restore(OldTpl); }

EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                EFI_PHYSICAL_ADDRESS *Memory) {
  return B().GetPool().AllocatePages(Type, MemoryType, Pages, Memory);
}
EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) { return B().GetPool().FreePages(Memory, Pages); }
// Writes none of its outputs, so a caller gets neither a buffer size nor a map key.
EFI_STATUS EFIAPI GetMemoryMap(UINTN *, EFI_MEMORY_DESCRIPTOR *, UINTN *, UINTN *, UINT32 *) {
  return EFI_UNSUPPORTED;  // the host has no physical memory map
}
EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  return B().GetPool().Allocate(PoolType, Size, Buffer);
}
EFI_STATUS EFIAPI FreePool(VOID *Buffer) { return B().GetPool().Free(Buffer); }

EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                              EFI_EVENT *Event) {
  return B().Events().Create(Type, NotifyTpl, NotifyFunction, NotifyContext, nullptr, Event);
}
// TriggerTime counts 100 ns units on the dispatcher's simulated clock. A relative timer of 10000
// is due after Stall(1000), which advances that clock by 1000 * 10 ticks.
EFI_STATUS EFIAPI SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime) {
  return B().Events().SetTimer(Event, Type, TriggerTime);
}
// Does not sleep: the dispatcher jumps its clock to the next due timer. The result is
// EFI_UNSUPPORTED above TPL_APPLICATION, and EFI_NOT_READY when the idle hook has nothing to do
// and no timer is armed.
EFI_STATUS EFIAPI WaitForEvent(UINTN NumberOfEvents, EFI_EVENT *Event, UINTN *Index) {
  return B().Events().Wait(NumberOfEvents, Event, Index);
}
EFI_STATUS EFIAPI SignalEvent(EFI_EVENT Event) { return B().Events().Signal(Event); }
EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event) { return B().Events().Close(Event); }
// A successful check clears the signal, so a second check succeeds only if the event was signalled
// again.
EFI_STATUS EFIAPI CheckEvent(EFI_EVENT Event) { return B().Events().Check(Event); }

EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                           EFI_INTERFACE_TYPE InterfaceType, VOID *Interface) {
  return B().Handles().Install(Handle, Protocol, InterfaceType, Interface);
}
EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *OldInterface,
                                             VOID *NewInterface) {
  return B().Handles().Reinstall(Handle, Protocol, OldInterface, NewInterface);
}
EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Interface) {
  return B().Handles().Uninstall(Handle, Protocol, Interface);
}
EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface) {
  return B().Handles().HandleProtocol(Handle, Protocol, Interface);
}
EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration) {
  return B().Handles().RegisterNotify(Protocol, Event, Registration);
}
EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, VOID *SearchKey,
                               UINTN *BufferSize, EFI_HANDLE *Buffer) {
  return B().Handles().LocateHandle(SearchType, Protocol, SearchKey, BufferSize, Buffer);
}
EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **DevicePath,
                                   EFI_HANDLE *Device) {
  return B().Handles().LocateDevicePath(Protocol, DevicePath, Device);
}
EFI_STATUS EFIAPI InstallConfigurationTable(const EFI_GUID *Guid, VOID *Table) {
  return B().InstallConfigurationTable(Guid, Table);
}

EFI_STATUS EFIAPI LoadImage(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle, EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                            VOID *SourceBuffer, UINTN SourceSize, EFI_HANDLE *ImageHandle) {
  return B().Images().Load(BootPolicy, ParentImageHandle, DevicePath, SourceBuffer, SourceSize, ImageHandle);
}
EFI_STATUS EFIAPI StartImage(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData) {
  return B().Images().Start(ImageHandle, ExitDataSize, ExitData);
}
EFI_STATUS EFIAPI Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16 *ExitData) {
  return B().Images().Exit(ImageHandle, ExitStatus, ExitDataSize, ExitData);
}
EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE ImageHandle) { return B().Images().Unload(ImageHandle); }
// Returns without signalling anything, so EVT_SIGNAL_EXIT_BOOT_SERVICES events do not fire from
// here. The map key is ignored, as GetMemoryMap gives out none.
EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE, UINTN) {
  return EFI_UNSUPPORTED;  // a host boot never leaves boot services
}

// The counter has a type of its own because State<> selects the object by type.
struct MonotonicCount {
  UINT64 value = 0;
};

// Hands out the value from before the increment: a counter at 0 yields 0, then 1, then 2.
EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64 *Count) {
  if (Count == nullptr) return EFI_INVALID_PARAMETER;
  *Count = B().State<MonotonicCount>().value++;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Stall(UINTN Microseconds) {
  // One microsecond is ten 100 ns ticks, so Stall(50) moves the clock by 500. No real time is
  // spent, but timers that become due are signalled and their notify functions can run before
  // Stall returns.
  B().Events().Advance(static_cast<uint64_t>(Microseconds) * 10);
  return EFI_SUCCESS;
}
// Arms nothing and ignores the timeout and the code. Only the data arguments are checked:
// WatchdogData may be null when DataSize is 0.
EFI_STATUS EFIAPI SetWatchdogTimer(UINTN, UINT64, UINTN DataSize, CHAR16 *WatchdogData) {
  if (DataSize != 0 && WatchdogData == nullptr) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

// EFI_INVALID_PARAMETER is kept for a handle the database does not know, so a caller can tell a
// bad handle from a valid one that has no driver.
EFI_STATUS EFIAPI ConnectController(EFI_HANDLE ControllerHandle, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN) {
  if (!B().Handles().IsHandle(ControllerHandle)) return EFI_INVALID_PARAMETER;
  return EFI_NOT_FOUND;  // no driver binding is emulated
}
EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE ControllerHandle, EFI_HANDLE, EFI_HANDLE) {
  if (!B().Handles().IsHandle(ControllerHandle)) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;  // nothing manages it
}

EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE AgentHandle,
                               EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  return B().Handles().OpenProtocol(Handle, Protocol, Interface, AgentHandle, ControllerHandle, Attributes);
}
EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, EFI_HANDLE AgentHandle,
                                EFI_HANDLE ControllerHandle) {
  return B().Handles().CloseProtocol(Handle, Protocol, AgentHandle, ControllerHandle);
}
EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **EntryBuffer, UINTN *EntryCount) {
  return B().Handles().OpenProtocolInformation(Handle, Protocol, EntryBuffer, EntryCount);
}

EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer, UINTN *ProtocolBufferCount) {
  return B().Handles().ProtocolsPerHandle(Handle, ProtocolBuffer, ProtocolBufferCount);
}
EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, VOID *SearchKey,
                                     UINTN *NoHandles, EFI_HANDLE **Buffer) {
  return B().Handles().LocateHandleBuffer(SearchType, Protocol, SearchKey, NoHandles, Buffer);
}
EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  return B().Handles().LocateProtocol(Protocol, Registration, Interface);
}

// The variadic pair lists arrive in the UEFI calling convention, so they are
// read with the ms_abi va_list.
using Pairs = std::vector<std::pair<const EFI_GUID *, VOID *>>;
constexpr size_t kMaxPairs = 64;  // a list without its terminator stops here

// The (GUID, interface) pairs up to the null GUID; false when the list
// reaches kMaxPairs without it.
bool ReadPairs(__builtin_ms_va_list &args, Pairs *pairs) {
  // With the arguments G1, I1, G2, I2, null the loop stores (G1, I1) and (G2, I2), stops at the
  // null and returns true.
  for (;;) {
    // The GUID is read in a statement of its own because the evaluation order of call arguments is
    // unspecified: two reads inside emplace_back could swap GUID and interface.
    auto *guid = __builtin_va_arg(args, const EFI_GUID *);
    // Tested before the interface is read, because the terminator is a single argument with no
    // interface behind it.
    if (guid == nullptr || pairs->size() == kMaxPairs) break;
    pairs->emplace_back(guid, __builtin_va_arg(args, VOID *));
  }
  return pairs->size() != kMaxPairs;
}

EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE *Handle, ...) {
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, Handle);
  Pairs pairs;
  bool complete = ReadPairs(args, &pairs);
  __builtin_ms_va_end(args);
  // Rejected before the handle database is touched, so no pair of such a list gets installed.
  if (!complete) return EFI_INVALID_PARAMETER;
  return B().Handles().InstallMultiple(Handle, pairs);
}

// Reads its list just as the install service does, so both take the same pairs. Handle is passed
// by value here, as no handle is written back.
EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE Handle, ...) {
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, Handle);
  Pairs pairs;
  bool complete = ReadPairs(args, &pairs);
  __builtin_ms_va_end(args);
  if (!complete) return EFI_INVALID_PARAMETER;
  return B().Handles().UninstallMultiple(Handle, pairs);
}

// The output is named Crc32Out because a parameter named Crc32 would hide the function called in
// the body.
EFI_STATUS EFIAPI CalculateCrc32(VOID *Data, UINTN DataSize, UINT32 *Crc32Out) {
  // An empty buffer is an error here, unlike in CopyMem and SetMem, where a length of 0 does
  // nothing.
  if (Data == nullptr || DataSize == 0 || Crc32Out == nullptr) return EFI_INVALID_PARAMETER;
  *Crc32Out = Crc32(Data, DataSize);
  return EFI_SUCCESS;
}
VOID EFIAPI CopyMem(VOID *Destination, VOID *Source, UINTN Length) {
  // memmove handles overlapping ranges, which memcpy does not. The length test keeps null pointers
  // away from memmove, which does not allow them even for 0 bytes.
  if (Length != 0) std::memmove(Destination, Source, Length);
}
VOID EFIAPI SetMem(VOID *Buffer, UINTN Size, UINT8 Value) {
  // Size and value change places: this service takes the size second, memset takes it third.
  if (Size != 0) std::memset(Buffer, Value, Size);
}
EFI_STATUS EFIAPI CreateEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                const VOID *NotifyContext, const EFI_GUID *EventGroup, EFI_EVENT *Event) {
  return B().Events().Create(Type, NotifyTpl, NotifyFunction, NotifyContext, EventGroup, Event);
}

}  // namespace

// Points each service slot at its forwarder and leaves the table header alone. A checksum over the
// table therefore has to be computed after this call. The pointer is not checked, so it must name
// a real table.
void FillBootServices(EFI_BOOT_SERVICES *t) {
  t->RaiseTPL = &RaiseTpl;
  t->RestoreTPL = &RestoreTpl;
  t->AllocatePages = &AllocatePages;
  t->FreePages = &FreePages;
  t->GetMemoryMap = &GetMemoryMap;
  t->AllocatePool = &AllocatePool;
  t->FreePool = &FreePool;
  t->CreateEvent = &CreateEvent;
  t->SetTimer = &SetTimer;
  t->WaitForEvent = &WaitForEvent;
  t->SignalEvent = &SignalEvent;
  t->CloseEvent = &CloseEvent;
  t->CheckEvent = &CheckEvent;
  t->InstallProtocolInterface = &InstallProtocolInterface;
  t->ReinstallProtocolInterface = &ReinstallProtocolInterface;
  t->UninstallProtocolInterface = &UninstallProtocolInterface;
  t->HandleProtocol = &HandleProtocol;
  t->Reserved = nullptr;
  t->RegisterProtocolNotify = &RegisterProtocolNotify;
  t->LocateHandle = &LocateHandle;
  t->LocateDevicePath = &LocateDevicePath;
  t->InstallConfigurationTable = &InstallConfigurationTable;
  t->LoadImage = &LoadImage;
  t->StartImage = &StartImage;
  t->Exit = &Exit;
  t->UnloadImage = &UnloadImage;
  t->ExitBootServices = &ExitBootServices;
  t->GetNextMonotonicCount = &GetNextMonotonicCount;
  t->Stall = &Stall;
  t->SetWatchdogTimer = &SetWatchdogTimer;
  t->ConnectController = &ConnectController;
  t->DisconnectController = &DisconnectController;
  t->OpenProtocol = &OpenProtocol;
  t->CloseProtocol = &CloseProtocol;
  t->OpenProtocolInformation = &OpenProtocolInformation;
  t->ProtocolsPerHandle = &ProtocolsPerHandle;
  t->LocateHandleBuffer = &LocateHandleBuffer;
  t->LocateProtocol = &LocateProtocol;
  t->InstallMultipleProtocolInterfaces = &InstallMultipleProtocolInterfaces;
  t->UninstallMultipleProtocolInterfaces = &UninstallMultipleProtocolInterfaces;
  t->CalculateCrc32 = &CalculateCrc32;
  t->CopyMem = &CopyMem;
  t->SetMem = &SetMem;
  t->CreateEventEx = &CreateEventEx;
}

}  // namespace host
