#include "platform/host/handle_database.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/host/event_dispatcher.h"
#include "platform/host/pool.h"
#include "uefi/protocol/device_path.h"

namespace host {

// One interface on a handle. Entries in opens are told apart by agent, controller and attributes;
// repeating an open raises OpenCount instead of adding an entry.
struct HandleDatabase::Protocol {
  EFI_GUID guid;
  VOID *interface;
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> opens;
};

// A handle that loses its last protocol is marked dead but stays in handles_. Its address is
// therefore not reused, an old EFI_HANDLE is recognised as invalid, and the raw pointers in
// Registration::pending stay usable.
struct HandleDatabase::Handle {
  bool alive = true;
  std::vector<std::unique_ptr<Protocol>> protocols;  // install order
};

// The address of this object is the registration value given to the caller, so it is held by
// unique_ptr and keeps its place when the list grows.
struct HandleDatabase::Registration {
  EFI_GUID guid;
  EFI_EVENT event;
  // Installs since the registration not yet handed out, oldest first.
  std::deque<std::pair<Handle *, VOID *>> pending;
};

namespace {

// Runs a database change at TPL_NOTIFY, as firmware's protocol lock does, so
// that notify functions run once the whole change is done. When a reset
// unwinds through the change, nothing more runs.
class ProtocolLock {
 public:
  // Remembers how many exceptions are already in flight, so that the destructor can recognise one
  // that began inside this scope.
  explicit ProtocolLock(EventDispatcher &events) : events_(events), exceptions_(std::uncaught_exceptions()) {
    // At TPL_NOTIFY or above the lock does nothing, and pending notify functions wait for whoever
    // raised the TPL to lower it.
    raised_ = events_.CurrentTpl() < TPL_NOTIFY;
    if (raised_) old_ = events_.Raise(TPL_NOTIFY);
  }
  // Restoring the TPL runs notify functions, which may reset: this destructor
  // may throw.
  ~ProtocolLock() noexcept(false) {
    if (!raised_) return;
    // A higher count than at construction means that this scope is being unwound: with 0 then and
    // 1 now, the TPL is lowered without dispatching.
    if (std::uncaught_exceptions() > exceptions_) {
      events_.DropTpl(old_);
    } else {
      events_.Restore(old_);
    }
  }

 private:
  EventDispatcher &events_;
  int exceptions_;
  bool raised_;
  EFI_TPL old_ = TPL_APPLICATION;
};

}  // namespace

// Returns the size in bytes including the end node, or 0 for a null or malformed path or one that
// does not end within maxBytes. A 20-byte node plus the end node gives 24; with maxBytes 22 the
// end node's header no longer fits and the result is 0.
size_t DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *path, size_t maxBytes) {
  if (path == nullptr) return 0;
  size_t size = 0;
  const UINT8 *p = reinterpret_cast<const UINT8 *>(path);
  for (;;) {
    if (size + sizeof(EFI_DEVICE_PATH_PROTOCOL) > maxBytes) return 0;
    auto *node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(p + size);
    size_t length = DevicePathNodeLength(node);
    // A length shorter than the node header is refused; a length of 0 would otherwise keep the
    // loop on the same node forever.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || size + length > maxBytes) return 0;
    size += length;
    if (node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) return size;
  }
}

HandleDatabase::HandleDatabase(EventDispatcher &events, Pool &pool) : events_(events), pool_(pool) {}
HandleDatabase::~HandleDatabase() = default;

// Compares addresses without dereferencing the argument, so a stale or made-up handle just gives
// null. The other methods rely on this to validate their callers' handles.
HandleDatabase::Handle *HandleDatabase::Find(EFI_HANDLE handle) const {
  if (handle == nullptr) return nullptr;
  for (const auto &h : handles_) {
    if (h.get() == handle) return h->alive ? h.get() : nullptr;
  }
  return nullptr;
}

HandleDatabase::Protocol *HandleDatabase::FindProtocol(Handle *h, const EFI_GUID &guid) const {
  for (const auto &p : h->protocols) {
    if (GuidEquals(p->guid, guid)) return p.get();
  }
  return nullptr;
}

std::vector<EFI_HANDLE> HandleDatabase::Handles() const {
  std::vector<EFI_HANDLE> out;
  for (const auto &h : handles_) {
    if (h->alive) out.push_back(h.get());
  }
  return out;
}

std::vector<EFI_HANDLE> HandleDatabase::HandlesWith(const EFI_GUID &protocol) const {
  std::vector<EFI_HANDLE> out;
  for (const auto &h : handles_) {
    if (h->alive && FindProtocol(h.get(), protocol) != nullptr) out.push_back(h.get());
  }
  return out;
}

// Null can also mean that the protocol is installed with a null interface.
VOID *HandleDatabase::Interface(EFI_HANDLE handle, const EFI_GUID &protocol) const {
  Handle *h = Find(handle);
  Protocol *p = h != nullptr ? FindProtocol(h, protocol) : nullptr;
  return p != nullptr ? p->interface : nullptr;
}

// The entry is queued before the event is signalled, so that a notify function finds it whenever
// it runs. Callers hold ProtocolLock, which makes functions at TPL_NOTIFY or below wait until the
// whole change is done.
void HandleDatabase::Notify(Handle *h, const EFI_GUID &protocol, VOID *interface) {
  for (const auto &r : registrations_) {
    if (!GuidEquals(r->guid, protocol)) continue;
    r->pending.emplace_back(h, interface);
    events_.Signal(r->event);
  }
}

// The caller must hold ProtocolLock. A null *handle creates a new handle; otherwise the handle
// must be alive and must not carry this protocol yet. Pass charge as false when the allocation was
// already charged.
EFI_STATUS HandleDatabase::InstallLocked(EFI_HANDLE *handle, const EFI_GUID &protocol, VOID *interface, bool charge) {
  Handle *h = nullptr;
  if (*handle != nullptr) {
    h = Find(*handle);
    if (h == nullptr) return EFI_INVALID_PARAMETER;
    if (FindProtocol(h, protocol) != nullptr) return EFI_INVALID_PARAMETER;
  }
  // Charged after validation and before the first change, so a refused allocation leaves the
  // database as it was.
  if (charge && !pool_.ChargeService()) return EFI_OUT_OF_RESOURCES;
  if (h == nullptr) {
    handles_.push_back(std::make_unique<Handle>());
    h = handles_.back().get();
  }
  auto p = std::make_unique<Protocol>();
  p->guid = protocol;
  p->interface = interface;
  h->protocols.push_back(std::move(p));
  *handle = h;
  // Comes last, when the protocol can be found and *handle is set.
  Notify(h, protocol, interface);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Install(EFI_HANDLE *handle, const EFI_GUID *protocol, EFI_INTERFACE_TYPE type,
                                   VOID *interface) {
  if (handle == nullptr || protocol == nullptr || type != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  // The lock is released after InstallLocked has returned, so the notify functions it lets run
  // already see the caller's handle variable filled in.
  ProtocolLock lock(events_);
  return InstallLocked(handle, *protocol, interface, true);
}

// Compares whole paths, end node included, with those of live handles. A path whose size cannot be
// determined is never reported as in use.
bool HandleDatabase::DevicePathInUse(const EFI_DEVICE_PATH_PROTOCOL *path) const {
  size_t size = DevicePathSize(path);
  if (size == 0) return false;
  for (const auto &h : handles_) {
    if (!h->alive) continue;
    Protocol *p = FindProtocol(h.get(), EFI_DEVICE_PATH_PROTOCOL_GUID);
    if (p == nullptr || p->interface == nullptr) continue;
    auto *other = static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(p->interface);
    if (DevicePathSize(other) == size && std::memcmp(other, path, size) == 0) return true;
  }
  return false;
}

// Installs all pairs on one handle or none of them, for a single allocation charge.
EFI_STATUS HandleDatabase::InstallMultiple(EFI_HANDLE *handle,
                                           const std::vector<std::pair<const EFI_GUID *, VOID *>> &pairs) {
  if (handle == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolLock lock(events_);
  for (const auto &[guid, interface] : pairs) {
    // Tested before the handle itself, so a device path already in use gives EFI_ALREADY_STARTED
    // even when *handle is invalid.
    if (GuidEquals(*guid, EFI_DEVICE_PATH_PROTOCOL_GUID) &&
        DevicePathInUse(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(interface))) {
      return EFI_ALREADY_STARTED;
    }
  }
  // Check everything first so that a refusal leaves nothing installed and no
  // notification signalled.
  if (*handle != nullptr) {
    Handle *h = Find(*handle);
    if (h == nullptr) return EFI_INVALID_PARAMETER;
    for (const auto &pair : pairs) {
      if (FindProtocol(h, *pair.first) != nullptr) return EFI_INVALID_PARAMETER;
    }
  }
  // Two equal GUIDs in the list would pass the check above, since neither is installed yet, and
  // the second would then fail halfway through.
  for (size_t i = 0; i < pairs.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (GuidEquals(*pairs[i].first, *pairs[j].first)) return EFI_INVALID_PARAMETER;
    }
  }
  if (!pool_.ChargeService()) return EFI_OUT_OF_RESOURCES;
  // When this starts as null, the first pass creates the handle and the later ones add to it. The
  // caller's variable is written only after every install succeeded.
  EFI_HANDLE target = *handle;
  for (const auto &[guid, interface] : pairs) {
    EFI_STATUS status = InstallLocked(&target, *guid, interface, false);
    if (EFI_ERROR(status)) return status;  // cannot happen after the checks above
  }
  *handle = target;
  return EFI_SUCCESS;
}

// The caller must hold ProtocolLock. GUID and interface must both match. Only BY_DRIVER and
// EXCLUSIVE opens block the removal; records of other opens disappear with the protocol.
EFI_STATUS HandleDatabase::UninstallLocked(EFI_HANDLE handle, const EFI_GUID &protocol, VOID *interface) {
  Handle *h = Find(handle);
  if (h == nullptr) return EFI_INVALID_PARAMETER;
  auto it = std::find_if(h->protocols.begin(), h->protocols.end(),
                         [&](const auto &p) { return GuidEquals(p->guid, protocol) && p->interface == interface; });
  if (it == h->protocols.end()) return EFI_NOT_FOUND;
  for (const auto &open : (*it)->opens) {
    if ((open.Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0) return EFI_ACCESS_DENIED;
  }
  h->protocols.erase(it);
  // A dead handle is never revived: Find returns null for it from now on.
  if (h->protocols.empty()) h->alive = false;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Uninstall(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *interface) {
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolLock lock(events_);
  return UninstallLocked(handle, *protocol, interface);
}

// Checks every pair before removing the first, so a refusal leaves the handle unchanged. A missing
// protocol and a blocking open both give EFI_INVALID_PARAMETER here, whereas Uninstall tells them
// apart.
EFI_STATUS HandleDatabase::UninstallMultiple(EFI_HANDLE handle,
                                             const std::vector<std::pair<const EFI_GUID *, VOID *>> &pairs) {
  ProtocolLock lock(events_);
  Handle *h = Find(handle);
  if (h == nullptr) return EFI_INVALID_PARAMETER;
  for (const auto &[guid, interface] : pairs) {
    Protocol *p = FindProtocol(h, *guid);
    if (p == nullptr || p->interface != interface) return EFI_INVALID_PARAMETER;
    for (const auto &open : p->opens) {
      if ((open.Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }
  for (const auto &[guid, interface] : pairs) UninstallLocked(handle, *guid, interface);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Reinstall(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *oldInterface,
                                     VOID *newInterface) {
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolLock lock(events_);
  Handle *h = Find(handle);
  if (h == nullptr) return EFI_INVALID_PARAMETER;
  Protocol *p = FindProtocol(h, *protocol);
  if (p == nullptr || p->interface != oldInterface) return EFI_NOT_FOUND;
  for (const auto &open : p->opens) {
    if ((open.Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0) return EFI_ACCESS_DENIED;
  }
  // Replaced in place: the protocol keeps its position in the install order and its open records.
  // Notify then announces the handle as if it were a new install, even when both interfaces are
  // the same.
  p->interface = newInterface;
  Notify(h, *protocol, newInterface);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface) {
  // Agent and controller are null on each such call, so they all share one open record: three
  // calls leave a single entry with OpenCount 3.
  return OpenProtocol(handle, protocol, interface, nullptr, nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS HandleDatabase::OpenProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface, EFI_HANDLE agent,
                                        EFI_HANDLE controller, UINT32 attributes) {
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL && interface == nullptr) return EFI_INVALID_PARAMETER;
  Handle *h = Find(handle);
  if (h == nullptr) return EFI_INVALID_PARAMETER;
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL: break;
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
      if (Find(agent) == nullptr || Find(controller) == nullptr || controller == handle) return EFI_INVALID_PARAMETER;
      break;
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (Find(agent) == nullptr || Find(controller) == nullptr) return EFI_INVALID_PARAMETER;
      break;
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (Find(agent) == nullptr) return EFI_INVALID_PARAMETER;
      break;
    default: return EFI_INVALID_PARAMETER;
  }
  Protocol *p = FindProtocol(h, *protocol);
  if (p == nullptr) {
    if (interface != nullptr && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) *interface = nullptr;
    return EFI_UNSUPPORTED;
  }
  if (attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) return EFI_SUCCESS;
  if ((attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0) {
    for (const auto &open : p->opens) {
      if ((open.Attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0) return EFI_ACCESS_DENIED;
      if ((open.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) {
        if (open.AgentHandle != agent) return EFI_ACCESS_DENIED;
        *interface = p->interface;
        return EFI_ALREADY_STARTED;
      }
    }
  }
  *interface = p->interface;
  for (auto &open : p->opens) {
    if (open.AgentHandle == agent && open.ControllerHandle == controller && open.Attributes == attributes) {
      ++open.OpenCount;
      return EFI_SUCCESS;
    }
  }
  p->opens.push_back(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY{agent, controller, attributes, 1});
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::CloseProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent,
                                         EFI_HANDLE controller) {
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  Handle *h = Find(handle);
  if (h == nullptr || Find(agent) == nullptr) return EFI_INVALID_PARAMETER;
  if (controller != nullptr && Find(controller) == nullptr) return EFI_INVALID_PARAMETER;
  Protocol *p = FindProtocol(h, *protocol);
  if (p == nullptr) return EFI_NOT_FOUND;
  size_t before = p->opens.size();
  p->opens.erase(
      std::remove_if(p->opens.begin(), p->opens.end(),
                     [&](const auto &o) { return o.AgentHandle == agent && o.ControllerHandle == controller; }),
      p->opens.end());
  return p->opens.size() == before ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// Hands out a pool copy of the records, which the caller frees; later opens and closes do not show
// in it. A protocol nobody opened gives a count of 0.
EFI_STATUS HandleDatabase::OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID *protocol,
                                                   EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries, UINTN *count) {
  if (protocol == nullptr || entries == nullptr || count == nullptr) return EFI_INVALID_PARAMETER;
  Handle *h = Find(handle);
  Protocol *p = h != nullptr ? FindProtocol(h, *protocol) : nullptr;
  if (p == nullptr) return EFI_NOT_FOUND;
  VOID *buffer = nullptr;
  EFI_STATUS status = pool_.Allocate(EfiBootServicesData, p->opens.size() * sizeof(p->opens[0]), &buffer);
  if (EFI_ERROR(status)) return EFI_OUT_OF_RESOURCES;
  if (!p->opens.empty()) std::memcpy(buffer, p->opens.data(), p->opens.size() * sizeof(p->opens[0]));
  *entries = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *>(buffer);
  *count = p->opens.size();
  return EFI_SUCCESS;
}

// The pending list starts empty, so protocols installed before the registration are not reported
// through it.
EFI_STATUS HandleDatabase::RegisterNotify(const EFI_GUID *protocol, EFI_EVENT event, VOID **registration) {
  if (protocol == nullptr || registration == nullptr || !events_.IsOpen(event)) return EFI_INVALID_PARAMETER;
  if (!pool_.ChargeService()) return EFI_OUT_OF_RESOURCES;
  auto r = std::make_unique<Registration>();
  r->guid = *protocol;
  r->event = event;
  *registration = r.get();
  registrations_.push_back(std::move(r));
  return EFI_SUCCESS;
}

void HandleDatabase::ForgetEvent(EFI_EVENT event) {
  for (auto &r : registrations_) {
    if (r->event == event) {
      r->event = nullptr;
      r->pending.clear();
    }
  }
  registrations_.erase(
      std::remove_if(registrations_.begin(), registrations_.end(), [](const auto &r) { return r->event == nullptr; }),
      registrations_.end());
}

std::vector<EFI_HANDLE> HandleDatabase::Search(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *searchKey) {
  switch (type) {
    case AllHandles: return Handles();
    case ByProtocol: return HandlesWith(*protocol);
    case ByRegisterNotify: {
      auto *r = static_cast<Registration *>(searchKey);
      // Skip installs that were undone since they were recorded.
      while (!r->pending.empty()) {
        auto [h, interface] = r->pending.front();
        Protocol *p = h->alive ? FindProtocol(h, r->guid) : nullptr;
        if (p != nullptr && p->interface == interface) return {h};
        r->pending.pop_front();
      }
      return {};
    }
  }
  return {};
}

EFI_STATUS HandleDatabase::LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *searchKey,
                                        UINTN *bufferSize, EFI_HANDLE *buffer) {
  if (bufferSize == nullptr) return EFI_INVALID_PARAMETER;
  if (type == ByProtocol && protocol == nullptr) return EFI_INVALID_PARAMETER;
  if (type == ByRegisterNotify) {
    auto it =
        std::find_if(registrations_.begin(), registrations_.end(), [&](const auto &r) { return r.get() == searchKey; });
    if (it == registrations_.end()) return EFI_INVALID_PARAMETER;
  } else if (type != AllHandles && type != ByProtocol) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> found = Search(type, protocol, searchKey);
  if (found.empty()) return EFI_NOT_FOUND;
  UINTN needed = found.size() * sizeof(EFI_HANDLE);
  if (*bufferSize < needed) {
    *bufferSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(buffer, found.data(), needed);
  *bufferSize = needed;
  // A notify position moves on only once the handle was handed out.
  if (type == ByRegisterNotify) static_cast<Registration *>(searchKey)->pending.pop_front();
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *searchKey,
                                              UINTN *count, EFI_HANDLE **buffer) {
  if (count == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  *count = 0;
  *buffer = nullptr;
  UINTN size = 0;
  EFI_STATUS status = LocateHandle(type, protocol, searchKey, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return status;
  VOID *memory = nullptr;
  if (EFI_ERROR(pool_.Allocate(EfiBootServicesData, size, &memory))) return EFI_OUT_OF_RESOURCES;
  status = LocateHandle(type, protocol, searchKey, &size, static_cast<EFI_HANDLE *>(memory));
  if (EFI_ERROR(status)) {
    pool_.Free(memory);
    return status;
  }
  *buffer = static_cast<EFI_HANDLE *>(memory);
  *count = size / sizeof(EFI_HANDLE);
  return EFI_SUCCESS;
}

// Without a registration, the first live handle in creation order that has the protocol wins. With
// one, the next pending install is taken and removed; the registration's own GUID then decides,
// though protocol must still not be null.
EFI_STATUS HandleDatabase::LocateProtocol(const EFI_GUID *protocol, VOID *registration, VOID **interface) {
  if (interface == nullptr || protocol == nullptr) return EFI_INVALID_PARAMETER;
  *interface = nullptr;
  if (registration != nullptr) {
    auto it = std::find_if(registrations_.begin(), registrations_.end(),
                           [&](const auto &r) { return r.get() == registration; });
    if (it == registrations_.end()) return EFI_NOT_FOUND;
    // Search has dropped outdated entries, so the front of pending is the install it just
    // returned.
    std::vector<EFI_HANDLE> next = Search(ByRegisterNotify, nullptr, registration);
    if (next.empty()) return EFI_NOT_FOUND;
    *interface = (*it)->pending.front().second;
    (*it)->pending.pop_front();
    return EFI_SUCCESS;
  }
  for (const auto &h : handles_) {
    if (!h->alive) continue;
    if (Protocol *p = FindProtocol(h.get(), *protocol)) {
      *interface = p->interface;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Finds the handle with the longest device path that is a prefix of the source, and moves
// *devicePath on to the rest. For a source of 20 + 20 + 4 bytes and a handle path of 20 + 4, the
// comparison covers 20 bytes and *devicePath ends up at the second node.
EFI_STATUS HandleDatabase::LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **devicePath,
                                            EFI_HANDLE *device) {
  if (protocol == nullptr || devicePath == nullptr || *devicePath == nullptr || device == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 *source = reinterpret_cast<const UINT8 *>(*devicePath);
  size_t sourceSize = DevicePathSize(*devicePath);
  if (sourceSize == 0) return EFI_NOT_FOUND;
  sourceSize -= sizeof(EFI_DEVICE_PATH_PROTOCOL);  // compare without the end node
  Handle *best = nullptr;
  size_t bestSize = 0;
  for (const auto &h : handles_) {
    if (!h->alive || FindProtocol(h.get(), *protocol) == nullptr) continue;
    Protocol *dp = FindProtocol(h.get(), EFI_DEVICE_PATH_PROTOCOL_GUID);
    if (dp == nullptr || dp->interface == nullptr) continue;
    size_t size = DevicePathSize(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(dp->interface));
    if (size == 0) continue;
    size -= sizeof(EFI_DEVICE_PATH_PROTOCOL);
    // The size test comes first and keeps the comparison within both paths.
    if (size > sourceSize || std::memcmp(source, dp->interface, size) != 0) continue;
    // A match must end on a node boundary of the source path.
    size_t offset = 0;
    while (offset < size) {
      offset += DevicePathNodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(source + offset));
    }
    if (offset != size) continue;
    // The null test lets a path of only an end node, with size 0, count as a match. Between equal
    // sizes the handle created first is kept.
    if (best == nullptr || size > bestSize) {
      best = h.get();
      bestSize = size;
    }
  }
  if (best == nullptr) return EFI_NOT_FOUND;
  *device = best;
  *devicePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(const_cast<UINT8 *>(source) + bestSize);
  return EFI_SUCCESS;
}

// The caller frees the array, but its elements point at GUIDs inside the database and hold only
// until the protocol concerned is uninstalled.
EFI_STATUS HandleDatabase::ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***protocols, UINTN *count) {
  if (protocols == nullptr || count == nullptr) return EFI_INVALID_PARAMETER;
  Handle *h = Find(handle);
  if (h == nullptr) return EFI_INVALID_PARAMETER;
  VOID *memory = nullptr;
  if (EFI_ERROR(pool_.Allocate(EfiBootServicesData, h->protocols.size() * sizeof(EFI_GUID *), &memory))) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto **out = static_cast<EFI_GUID **>(memory);
  for (size_t i = 0; i < h->protocols.size(); ++i) out[i] = &h->protocols[i]->guid;
  *protocols = out;
  *count = h->protocols.size();
  return EFI_SUCCESS;
}

}  // namespace host
