// Host emulation of the handle and protocol database of boot services.
//
// Handles are created by installing a first protocol on a null handle and
// disappear with their last protocol; a handle is never reused within a boot.
// Installing a protocol signals the events registered for it with
// RegisterProtocolNotify (only installs after the registration count), and
// LocateProtocol with that registration key then hands out each newly
// installed interface once, in install order. Installs run at TPL_NOTIFY, so
// notify functions see the whole of an InstallMultipleProtocolInterfaces.
//
// Host code reaches it through Boot::Current().Handles(); its methods mirror
// the boot services of the same names.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "uefi/system_table.h"

namespace host {

class EventDispatcher;
class Pool;

class HandleDatabase {
 public:
  HandleDatabase(EventDispatcher &events, Pool &pool);
  HandleDatabase(const HandleDatabase &) = delete;
  HandleDatabase &operator=(const HandleDatabase &) = delete;
  ~HandleDatabase();

  EFI_STATUS Install(EFI_HANDLE *handle, const EFI_GUID *protocol, EFI_INTERFACE_TYPE type, VOID *interface);
  // All-or-nothing install of (GUID, interface) pairs; a device path equal to
  // one already installed elsewhere is EFI_ALREADY_STARTED.
  EFI_STATUS InstallMultiple(EFI_HANDLE *handle, const std::vector<std::pair<const EFI_GUID *, VOID *>> &pairs);
  EFI_STATUS Uninstall(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *interface);
  EFI_STATUS UninstallMultiple(EFI_HANDLE handle, const std::vector<std::pair<const EFI_GUID *, VOID *>> &pairs);
  EFI_STATUS Reinstall(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *oldInterface, VOID *newInterface);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface);
  EFI_STATUS OpenProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface, EFI_HANDLE agent,
                          EFI_HANDLE controller, UINT32 attributes);
  EFI_STATUS CloseProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent, EFI_HANDLE controller);
  EFI_STATUS OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID *protocol,
                                     EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries, UINTN *count);
  EFI_STATUS RegisterNotify(const EFI_GUID *protocol, EFI_EVENT event, VOID **registration);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *searchKey, UINTN *bufferSize,
                          EFI_HANDLE *buffer);
  // The buffer comes from the pool and belongs to the caller.
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *searchKey, UINTN *count,
                                EFI_HANDLE **buffer);
  EFI_STATUS LocateProtocol(const EFI_GUID *protocol, VOID *registration, VOID **interface);
  EFI_STATUS LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **devicePath, EFI_HANDLE *device);
  // The array comes from the pool and belongs to the caller; the GUIDs it
  // points to belong to the database.
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***protocols, UINTN *count);

  // Host-side views.
  bool IsHandle(EFI_HANDLE handle) const { return Find(handle) != nullptr; }
  std::vector<EFI_HANDLE> Handles() const;
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID &protocol) const;
  // The interface of a protocol on a handle, or null.
  VOID *Interface(EFI_HANDLE handle, const EFI_GUID &protocol) const;
  // Drops the registrations whose event is closed.
  void ForgetEvent(EFI_EVENT event);

 private:
  struct Protocol;
  struct Handle;
  struct Registration;
  Handle *Find(EFI_HANDLE handle) const;
  Protocol *FindProtocol(Handle *h, const EFI_GUID &guid) const;
  EFI_STATUS InstallLocked(EFI_HANDLE *handle, const EFI_GUID &protocol, VOID *interface, bool charge);
  EFI_STATUS UninstallLocked(EFI_HANDLE handle, const EFI_GUID &protocol, VOID *interface);
  void Notify(Handle *h, const EFI_GUID &protocol, VOID *interface);
  std::vector<EFI_HANDLE> Search(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *searchKey);
  bool DevicePathInUse(const EFI_DEVICE_PATH_PROTOCOL *path) const;

  EventDispatcher &events_;
  Pool &pool_;
  std::vector<std::unique_ptr<Handle>> handles_;  // creation order; removed ones stay, marked dead
  std::vector<std::unique_ptr<Registration>> registrations_;
};

// Size in bytes of a device path up to and including its end node, or 0 when
// it is malformed (a node shorter than its header, or longer than maxBytes).
size_t DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *path, size_t maxBytes = 65536);

}  // namespace host
