// Question handlers are kept in one array in registration order. The slots
// carry no instance pointer, so they reach the registry through the one
// pointer that InstallCallbackRegistry sets; each install (each boot on the
// host) replaces it.
#include "platform/components/callback_registry/callback_registry.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"

namespace platform {
namespace {

struct Registration {
  UINTN QuestionId;
  QuestionHandler Handler;
};

// Where the lookup of one question id stands: the index from which the next
// FindQuestionHandler of that id searches. Kept per id, so that a handler
// whose work triggers the lookup of another id does not disturb the outer one.
struct Cursor {
  UINTN QuestionId;
  UINTN Next;
  BOOLEAN Active;
};

constexpr UINTN kCursorCount = 8;
constexpr UINTN kInitialCapacity = 32;

struct Registry {
  CallbackRegistryProtocol Protocol;
  EFI_BOOT_SERVICES *BootServices;
  Registration *Entries;
  UINTN Count;
  UINTN Capacity;
  Cursor Cursors[kCursorCount];
  UINTN NextCursorSlot;  // round robin when every cursor is in use
};

Registry *gRegistry = nullptr;

Cursor *FindCursor(Registry *registry, UINTN questionId) {
  for (Cursor &c : registry->Cursors) {
    if (c.Active && c.QuestionId == questionId) return &c;
  }
  return nullptr;
}

Cursor *NewCursor(Registry *registry, UINTN questionId) {
  for (Cursor &c : registry->Cursors) {
    if (!c.Active) {
      c = {questionId, 0, TRUE};
      return &c;
    }
  }
  Cursor &c = registry->Cursors[registry->NextCursorSlot];
  registry->NextCursorSlot = (registry->NextCursorSlot + 1) % kCursorCount;
  c = {questionId, 0, TRUE};
  return &c;
}

// Index of the first registration of questionId at or after start, or Count.
UINTN NextOf(const Registry *registry, UINTN questionId, UINTN start) {
  for (UINTN i = start; i < registry->Count; ++i) {
    if (registry->Entries[i].QuestionId == questionId) return i;
  }
  return registry->Count;
}

EFI_STATUS Grow(Registry *registry) {
  if (registry->Capacity > (~UINTN(0) / sizeof(Registration)) / 2) return EFI_OUT_OF_RESOURCES;
  UINTN capacity = registry->Capacity == 0 ? kInitialCapacity : registry->Capacity * 2;
  Registration *entries =
      static_cast<Registration *>(AllocateZeroed(registry->BootServices, capacity * sizeof(Registration)));
  if (entries == nullptr) return EFI_OUT_OF_RESOURCES;
  CopyBytes(entries, registry->Entries, registry->Count * sizeof(Registration));
  FreeIfSet(registry->BootServices, registry->Entries);
  registry->Entries = entries;
  registry->Capacity = capacity;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RegisterQuestionHandler(UINTN QuestionId, QuestionHandler Handler) {
  Registry *registry = gRegistry;
  if (registry == nullptr) return EFI_NOT_STARTED;
  if (Handler == nullptr) return EFI_INVALID_PARAMETER;
  for (UINTN i = 0; i < registry->Count; ++i) {
    if (registry->Entries[i].QuestionId == QuestionId && registry->Entries[i].Handler == Handler) {
      return EFI_ALREADY_STARTED;
    }
  }
  if (registry->Count == registry->Capacity) {
    EFI_STATUS status = Grow(registry);
    if (EFI_ERROR(status)) return status;
  }
  registry->Entries[registry->Count++] = {QuestionId, Handler};
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UnregisterQuestionHandler(UINTN QuestionId, QuestionHandler Handler) {
  Registry *registry = gRegistry;
  if (registry == nullptr) return EFI_NOT_STARTED;
  for (UINTN i = 0; i < registry->Count; ++i) {
    if (registry->Entries[i].QuestionId != QuestionId || registry->Entries[i].Handler != Handler) continue;
    CopyBytes(&registry->Entries[i], &registry->Entries[i + 1], (registry->Count - i - 1) * sizeof(Registration));
    --registry->Count;
    // Lookups in progress keep their place: positions after the removed
    // registration move down by one.
    for (Cursor &c : registry->Cursors) {
      if (c.Active && c.Next > i) --c.Next;
    }
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI FindQuestionHandler(UINTN QuestionId, QuestionHandler *Handler) {
  Registry *registry = gRegistry;
  if (registry == nullptr) return EFI_NOT_STARTED;
  if (Handler == nullptr) return EFI_INVALID_PARAMETER;
  *Handler = nullptr;

  Cursor *cursor = FindCursor(registry, QuestionId);
  UINTN index = NextOf(registry, QuestionId, cursor != nullptr ? cursor->Next : 0);
  if (index == registry->Count) {
    if (cursor != nullptr) cursor->Active = FALSE;
    return EFI_NOT_FOUND;
  }
  *Handler = registry->Entries[index].Handler;
  UINTN following = NextOf(registry, QuestionId, index + 1);
  if (following == registry->Count) {
    if (cursor != nullptr) cursor->Active = FALSE;
    return EFI_SUCCESS;
  }
  if (cursor == nullptr) cursor = NewCursor(registry, QuestionId);
  cursor->Next = following;
  return EFI_VOLUME_FULL;
}

}  // namespace

EFI_STATUS InstallCallbackRegistry(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  Registry *registry = static_cast<Registry *>(AllocateZeroed(bs, sizeof(Registry)));
  if (registry == nullptr) return EFI_OUT_OF_RESOURCES;
  registry->Protocol.RegisterQuestionHandler = RegisterQuestionHandler;
  registry->Protocol.UnregisterQuestionHandler = UnregisterQuestionHandler;
  registry->Protocol.FindQuestionHandler = FindQuestionHandler;
  registry->BootServices = bs;

  EFI_STATUS status = InstallInstance(bs, nullptr, &kCallbackRegistryProtocolGuid, &registry->Protocol, registry);
  if (EFI_ERROR(status)) return status;
  gRegistry = registry;
  return EFI_SUCCESS;
}

}  // namespace platform
