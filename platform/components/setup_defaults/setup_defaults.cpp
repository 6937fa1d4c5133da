// The slots carry no instance pointer: they reach the record through the one
// pointer InstallSetupDefaults sets (each install, each boot on the host,
// replaces it).
#include "platform/components/setup_defaults/setup_defaults.h"

#include "platform/components/setup_defaults/forms_snapshot.h"
#include "platform/components/setup_defaults/standard_defaults.h"
#include "platform/components/setup_defaults/variable_set_journal.h"
#include "platform/components/smm/factory_variables.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"
#include "platform/components/support/text.h"

namespace platform {
namespace {

// No runtime attribute, so the saved copies cannot be reached after ExitBootServices.
constexpr UINT32 kStoredCopyAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

struct SetupDefaults {
  SetupDefaultsProtocol Protocol;
  EFI_BOOT_SERVICES *BootServices;
  EFI_RUNTIME_SERVICES *RuntimeServices;
};

SetupDefaults *gSetupDefaults = nullptr;

BOOLEAN RequestIsValid(const DefaultsRequest *request) {
  return request != nullptr && request->EntryCount == 1 && request->Entries != nullptr &&
         request->Entries->Kind == kDefaultsRequestEntryKind;
}

BOOLEAN BytesEqual(const UINT8 *a, const UINT8 *b, UINTN size) {
  for (UINTN i = 0; i < size; ++i) {
    if (a[i] != b[i]) return FALSE;
  }
  return TRUE;
}

// A variable read whole into a pool buffer.
struct Variable {
  UINT8 *Data = nullptr;
  UINTN Size = 0;
  UINT32 Attributes = 0;
};

// EFI_NOT_FOUND when absent (or empty), EFI_OUT_OF_RESOURCES without a
// buffer, otherwise GetVariable's status. On success Data is the caller's.
EFI_STATUS ReadVariable(const SetupDefaults *self, const CHAR16 *name, const EFI_GUID *guid, Variable *v) {
  *v = Variable{};
  // The first GetVariable has no buffer and serves to learn the size; any answer but
  // EFI_BUFFER_TOO_SMALL means there is nothing to read, so a success here becomes EFI_NOT_FOUND.
  UINTN size = 0;
  UINT32 attributes = 0;
  EFI_STATUS status = self->RuntimeServices->GetVariable(name, guid, &attributes, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  if (size == 0) return EFI_NOT_FOUND;
  UINT8 *data = static_cast<UINT8 *>(AllocateZeroed(self->BootServices, size));
  if (data == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN read = size;
  status = self->RuntimeServices->GetVariable(name, guid, &attributes, &read, data);
  if (EFI_ERROR(status)) {
    self->BootServices->FreePool(data);
    return status;
  }
  v->Data = data;
  // Size never exceeds the allocation, and is smaller if the variable shrank between the two
  // calls.
  v->Size = read < size ? read : size;
  v->Attributes = attributes;
  return EFI_SUCCESS;
}

// Resetting the record drops the freed pointer. Callers also pass a Variable whose read failed,
// which holds no buffer.
VOID FreeVariable(const SetupDefaults *self, Variable *v) {
  FreeIfSet(self->BootServices, v->Data);
  *v = Variable{};
}

// A pool string: Name followed by Suffix; null without memory.
CHAR16 *WithSuffix(const SetupDefaults *self, const CHAR16 *name, const CHAR16 *suffix) {
  // Lengths count characters without the NUL; the extra element stays zero from the allocation and
  // ends the text. A name of 5 characters with "_CUSTOM" takes 5 + 7 + 1 = 13 CHAR16.
  UINTN a = TextLength(name);
  UINTN b = TextLength(suffix);
  CHAR16 *text = static_cast<CHAR16 *>(AllocateZeroed(self->BootServices, (a + b + 1) * sizeof(CHAR16)));
  if (text == nullptr) return nullptr;
  CopyBytes(text, name, a * sizeof(CHAR16));
  CopyBytes(text + a, suffix, b * sizeof(CHAR16));
  return text;
}

// A setting: the variable exists and is non-volatile, and it is not
// machine-unique data. EFI_NOT_FOUND for anything else.
EFI_STATUS ReadSetting(const SetupDefaults *self, const CHAR16 *name, const EFI_GUID &guid, Variable *v) {
  *v = Variable{};
  // Tested before the read, so machine-unique variables are neither overwritten by a load nor
  // copied by a save.
  if (GuidEquals(guid, kFactoryVariableGuid)) return EFI_NOT_FOUND;
  EFI_STATUS status = ReadVariable(self, name, &guid, v);
  if (EFI_ERROR(status)) return status;
  if ((v->Attributes & EFI_VARIABLE_NON_VOLATILE) == 0) {
    FreeVariable(self, v);
    return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

// The first declaration of each distinct buffer varstore (name and GUID)
// of one walk over the forms, in the order met. A hash of the name and GUID
// finds an earlier declaration, so that the walk is the only pass over the
// forms however many varstores they declare.
struct FirstDeclarations {
  EFI_BOOT_SERVICES *BootServices = nullptr;
  VarstoreDeclaration *Items = nullptr;
  UINTN Count = 0;
  UINTN Capacity = 0;
  UINTN *Slots = nullptr;  // open addressing: index + 1 into Items, 0 free
  UINTN SlotCount = 0;     // a power of two, at least twice Count

  FirstDeclarations() = default;
  FirstDeclarations(const FirstDeclarations &) = delete;
  FirstDeclarations &operator=(const FirstDeclarations &) = delete;
  ~FirstDeclarations() {
    if (BootServices == nullptr) return;
    FreeIfSet(BootServices, Items);
    FreeIfSet(BootServices, Slots);
  }
};

UINTN DeclarationHash(const VarstoreDeclaration &d) {
  UINT64 h = 0xCBF29CE484222325ull;  // FNV-1a
  const UINT8 *guid = reinterpret_cast<const UINT8 *>(&d.Guid);
  for (UINTN i = 0; i < sizeof(EFI_GUID); ++i) h = (h ^ guid[i]) * 0x100000001B3ull;
  for (UINTN i = 0; i < d.NameLength; ++i) h = (h ^ d.Name[i]) * 0x100000001B3ull;
  return static_cast<UINTN>(h);
}

BOOLEAN SameVarstore(const VarstoreDeclaration &a, const VarstoreDeclaration &b) {
  return GuidEquals(a.Guid, b.Guid) && a.NameLength == b.NameLength && BytesEqual(a.Name, b.Name, a.NameLength);
}

// The slot that holds D's varstore, or the free slot where it belongs.
UINTN *FindSlot(const FirstDeclarations &index, const VarstoreDeclaration &d) {
  UINTN mask = index.SlotCount - 1;
  for (UINTN at = DeclarationHash(d) & mask;; at = (at + 1) & mask) {
    UINTN *slot = &index.Slots[at];
    if (*slot == 0 || SameVarstore(index.Items[*slot - 1], d)) return slot;
  }
}

// Room for one more declaration; FALSE without memory.
BOOLEAN Reserve(FirstDeclarations *index) {
  EFI_BOOT_SERVICES *bs = index->BootServices;
  if (index->Count == index->Capacity) {
    UINTN capacity = index->Capacity == 0 ? 64 : index->Capacity * 2;
    auto *items = static_cast<VarstoreDeclaration *>(AllocateZeroed(bs, capacity * sizeof(VarstoreDeclaration)));
    if (items == nullptr) return FALSE;
    if (index->Count != 0) CopyBytes(items, index->Items, index->Count * sizeof(VarstoreDeclaration));
    FreeIfSet(bs, index->Items);
    index->Items = items;
    index->Capacity = capacity;
  }
  if (2 * (index->Count + 1) > index->SlotCount) {
    UINTN slotCount = index->SlotCount == 0 ? 128 : index->SlotCount * 2;
    auto *slots = static_cast<UINTN *>(AllocateZeroed(bs, slotCount * sizeof(UINTN)));
    if (slots == nullptr) return FALSE;
    FreeIfSet(bs, index->Slots);
    index->Slots = slots;
    index->SlotCount = slotCount;
    for (UINTN i = 0; i < index->Count; ++i) *FindSlot(*index, index->Items[i]) = i + 1;
  }
  return TRUE;
}

// Gathers the first declarations of the snapshot's varstores (FormsetGuid's
// formset only, when given). EFI_OUT_OF_RESOURCES when the index cannot grow.
EFI_STATUS IndexFirstDeclarations(const SetupDefaults *self, const FormsSnapshot &snapshot, const EFI_GUID *formsetGuid,
                                  FirstDeclarations *index) {
  index->BootServices = self->BootServices;
  EFI_STATUS result = EFI_SUCCESS;
  ForEachOpcode(snapshot, [&](const IfrOpcode &op) {
    if (formsetGuid != nullptr && (op.Formset == nullptr || !GuidEquals(*op.Formset, *formsetGuid))) return TRUE;
    VarstoreDeclaration d;
    if (!ReadVarstoreDeclaration(op, &d) || d.NameLength == 0) return TRUE;
    if (index->SlotCount != 0 && *FindSlot(*index, d) != 0) return TRUE;
    if (!Reserve(index)) {
      result = EFI_OUT_OF_RESOURCES;
      return FALSE;
    }
    index->Items[index->Count++] = d;
    *FindSlot(*index, d) = index->Count;
    return TRUE;
  });
  return result;
}

// Calls Work(guid, name) once per distinct buffer varstore of the snapshot
// (FormsetGuid's formset only, when given), in the order of their first
// declarations. Stops at EFI_OUT_OF_RESOURCES, from the index, from Work or
// from the name copy, and returns it.
template <typename F>
EFI_STATUS ForEachVarstore(const SetupDefaults *self, const FormsSnapshot &snapshot, const EFI_GUID *formsetGuid,
                           F &&work) {
  FirstDeclarations index;
  EFI_STATUS result = IndexFirstDeclarations(self, snapshot, formsetGuid, &index);
  for (UINTN k = 0; k < index.Count && !EFI_ERROR(result); ++k) {
    const VarstoreDeclaration &d = index.Items[k];
    CHAR16 *name = static_cast<CHAR16 *>(AllocateZeroed(self->BootServices, (d.NameLength + 1) * sizeof(CHAR16)));
    if (name == nullptr) return EFI_OUT_OF_RESOURCES;
    for (UINTN i = 0; i < d.NameLength; ++i) name[i] = d.Name[i];
    EFI_STATUS status = work(d.Guid, name);
    self->BootServices->FreePool(name);
    if (status == EFI_OUT_OF_RESOURCES) result = status;
  }
  return result;
}

// New contents of the settings, gathered before any is written so that a
// want of memory on the way leaves every setting as it was.
struct SettingWrite {
  SettingWrite *Next;
  CHAR16 *Name;
  EFI_GUID Guid;
  Variable Before;  // the setting as read; its buffer belongs to the write
  UINT8 *Data;      // Before.Size bytes
};

struct SettingWrites {
  SettingWrite *First = nullptr;
  // Address of the link that the next write goes into: First while the list is empty, then the
  // last write's Next.
  SettingWrite **Last = &First;
  UINTN Count = 0;

  // A copy's Last would point into the source object, so copying is ruled out.
  SettingWrites() = default;
  SettingWrites(const SettingWrites &) = delete;
  SettingWrites &operator=(const SettingWrites &) = delete;
};

// Takes over Before and Data (also on failure, when both are freed).
EFI_STATUS AddSettingWrite(const SetupDefaults *self, SettingWrites *writes, const CHAR16 *name, const EFI_GUID &guid,
                           Variable *before, UINT8 *data) {
  UINTN length = TextLength(name);
  auto *write = static_cast<SettingWrite *>(AllocateZeroed(self->BootServices, sizeof(SettingWrite)));
  CHAR16 *copy = static_cast<CHAR16 *>(AllocateZeroed(self->BootServices, (length + 1) * sizeof(CHAR16)));
  if (write == nullptr || copy == nullptr) {
    FreeIfSet(self->BootServices, write);
    FreeIfSet(self->BootServices, copy);
    self->BootServices->FreePool(data);
    FreeVariable(self, before);
    return EFI_OUT_OF_RESOURCES;
  }
  CopyBytes(copy, name, length * sizeof(CHAR16));
  write->Name = copy;
  write->Guid = guid;
  // The buffer changes owner here; clearing before keeps the caller from freeing it as well.
  write->Before = *before;
  *before = Variable{};
  write->Data = data;
  *writes->Last = write;
  writes->Last = &write->Next;
  ++writes->Count;
  return EFI_SUCCESS;
}

// Takes First off the list before freeing it, since Next lies in the freed memory, and leaves an
// empty list that can be filled again.
VOID FreeSettingWrites(const SetupDefaults *self, SettingWrites *writes) {
  while (SettingWrite *write = writes->First) {
    writes->First = write->Next;
    self->BootServices->FreePool(write->Name);
    self->BootServices->FreePool(write->Data);
    FreeVariable(self, &write->Before);
    self->BootServices->FreePool(write);
  }
  writes->Last = &writes->First;
  writes->Count = 0;
}

// Writes each gathered setting that changed, under its attributes, as one
// set (all or nothing across a crash, see variable_set_journal.h); returns
// the first failure of SetVariable (the others are still written).
EFI_STATUS WriteSettings(const SetupDefaults *self, const SettingWrites &writes) {
  VariableSetJournal journal(self->BootServices, self->RuntimeServices);
  for (const SettingWrite *write = writes.First; write != nullptr; write = write->Next) {
    if (BytesEqual(write->Before.Data, write->Data, write->Before.Size)) continue;
    EFI_STATUS s = journal.Add(write->Name, &write->Guid, write->Before.Attributes, write->Before.Size, write->Data);
    if (EFI_ERROR(s)) return s;
  }
  return journal.Commit();
}

// Writes the standard defaults onto the new contents of every gathered
// setting. EFI_OUT_OF_RESOURCES without the tables for it.
EFI_STATUS ApplyDefaults(const SetupDefaults *self, const FormsSnapshot &snapshot, const EFI_GUID *formsetGuid,
                         const SettingWrites &writes) {
  auto *targets =
      static_cast<DefaultsTarget *>(AllocateZeroed(self->BootServices, writes.Count * sizeof(DefaultsTarget)));
  if (targets == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN count = 0;
  for (const SettingWrite *write = writes.First; write != nullptr; write = write->Next) {
    targets[count++] = {write->Guid, write->Name, write->Data, write->Before.Size, 0};
  }
  EFI_STATUS status = ApplyStandardDefaultsToEach(snapshot, formsetGuid, targets, count);
  self->BootServices->FreePool(targets);
  return status;
}

// Factory values for the varstores of FormsetGuid's formset, or of all.
// EFI_NOT_FOUND when no setting was found; nothing is written when memory
// runs out.
EFI_STATUS LoadFactory(const EFI_GUID *formsetGuid) {
  SetupDefaults *self = gSetupDefaults;
  FormsSnapshot snapshot;
  EFI_STATUS status = TakeFormsSnapshot(self->BootServices, &snapshot);
  if (EFI_ERROR(status)) return status;
  SettingWrites writes;
  status = ForEachVarstore(self, snapshot, formsetGuid, [&](const EFI_GUID &guid, const CHAR16 *name) -> EFI_STATUS {
    Variable current;
    EFI_STATUS s = ReadSetting(self, name, guid, &current);
    if (EFI_ERROR(s)) return s;
    UINT8 *data = static_cast<UINT8 *>(AllocateZeroed(self->BootServices, current.Size));
    if (data == nullptr) {
      FreeVariable(self, &current);
      return EFI_OUT_OF_RESOURCES;
    }
    CopyBytes(data, current.Data, current.Size);
    return AddSettingWrite(self, &writes, name, guid, &current, data);
  });
  // The defaults of every setting in one more walk of the forms.
  if (!EFI_ERROR(status) && writes.Count != 0) status = ApplyDefaults(self, snapshot, formsetGuid, writes);
  FreeFormsSnapshot(&snapshot);
  if (!EFI_ERROR(status)) status = writes.Count == 0 ? EFI_NOT_FOUND : WriteSettings(self, writes);
  FreeSettingWrites(self, &writes);
  return status;
}

EFI_STATUS EFIAPI LoadFactoryDefaults(DefaultsRequest *Request) {
  if (!RequestIsValid(Request) || gSetupDefaults == nullptr) return EFI_INVALID_PARAMETER;
  return LoadFactory(nullptr);
}

// The GUID narrows both the varstores visited and the questions whose defaults are applied.
EFI_STATUS EFIAPI RestoreSecurityDefaults(DefaultsRequest *Request) {
  if (!RequestIsValid(Request) || gSetupDefaults == nullptr) return EFI_INVALID_PARAMETER;
  return LoadFactory(&kSetupSecurityFormsetGuid);
}

EFI_STATUS EFIAPI SaveCustomDefaults(DefaultsRequest *Request) {
  if (!RequestIsValid(Request) || gSetupDefaults == nullptr) return EFI_INVALID_PARAMETER;
  SetupDefaults *self = gSetupDefaults;
  FormsSnapshot snapshot;
  EFI_STATUS status = TakeFormsSnapshot(self->BootServices, &snapshot);
  if (EFI_ERROR(status)) return status;
  // The copies are published as one set: a cut leaves the previous set or,
  // completed at the next start, the new one.
  VariableSetJournal journal(self->BootServices, self->RuntimeServices);
  status = ForEachVarstore(self, snapshot, nullptr, [&](const EFI_GUID &guid, const CHAR16 *name) -> EFI_STATUS {
    Variable setting;
    EFI_STATUS s = ReadSetting(self, name, guid, &setting);
    if (EFI_ERROR(s)) return s;
    CHAR16 *published = WithSuffix(self, name, kPublishedCustomDefaultsSuffix);
    CHAR16 *stored = WithSuffix(self, name, kStoredCustomDefaultsSuffix);
    if (published == nullptr || stored == nullptr) {
      FreeIfSet(self->BootServices, published);
      FreeIfSet(self->BootServices, stored);
      FreeVariable(self, &setting);
      return EFI_OUT_OF_RESOURCES;
    }
    Variable copy;
    s = ReadVariable(self, published, &guid, &copy);
    const Variable &source = EFI_ERROR(s) ? setting : copy;
    if (s == EFI_SUCCESS || s == EFI_NOT_FOUND)
      s = journal.Add(stored, &guid, kStoredCopyAttributes, source.Size, source.Data);
    FreeVariable(self, &copy);
    FreeVariable(self, &setting);
    self->BootServices->FreePool(published);
    self->BootServices->FreePool(stored);
    return s;
  });
  FreeFormsSnapshot(&snapshot);
  if (EFI_ERROR(status)) return status;
  if (journal.Count() == 0) return EFI_NOT_FOUND;
  return journal.Commit();
}

// Nothing is written when memory runs out.
EFI_STATUS EFIAPI LoadCustomDefaults(DefaultsRequest *Request) {
  if (!RequestIsValid(Request) || gSetupDefaults == nullptr) return EFI_INVALID_PARAMETER;
  SetupDefaults *self = gSetupDefaults;
  FormsSnapshot snapshot;
  EFI_STATUS status = TakeFormsSnapshot(self->BootServices, &snapshot);
  if (EFI_ERROR(status)) return status;
  SettingWrites writes;
  status = ForEachVarstore(self, snapshot, nullptr, [&](const EFI_GUID &guid, const CHAR16 *name) -> EFI_STATUS {
    Variable setting;
    EFI_STATUS s = ReadSetting(self, name, guid, &setting);
    if (EFI_ERROR(s)) return s;
    CHAR16 *stored = WithSuffix(self, name, kStoredCustomDefaultsSuffix);
    Variable copy;
    // A setting without a stored copy gives EFI_NOT_FOUND and is passed by, so it keeps its
    // present value.
    s = stored == nullptr ? EFI_OUT_OF_RESOURCES : ReadVariable(self, stored, &guid, &copy);
    FreeIfSet(self->BootServices, stored);
    // Sized by the setting, not the copy, so a load keeps the size the variable was read with.
    UINT8 *data = s == EFI_SUCCESS ? static_cast<UINT8 *>(AllocateZeroed(self->BootServices, setting.Size)) : nullptr;
    if (s == EFI_SUCCESS && data == nullptr) s = EFI_OUT_OF_RESOURCES;
    // data is null after each failure above, so this one exit covers a missing string, copy or
    // buffer.
    if (data == nullptr) {
      FreeVariable(self, &copy);
      FreeVariable(self, &setting);
      return s;
    }
    // The copy goes over the stored bytes; a copy of another size covers
    // what both hold.
    CopyBytes(data, setting.Data, setting.Size);
    // With an 8-byte setting, a 6-byte copy replaces bytes 0 to 5 and leaves 6 and 7; of a 10-byte
    // copy only the first 8 are used.
    CopyBytes(data, copy.Data, copy.Size < setting.Size ? copy.Size : setting.Size);
    FreeVariable(self, &copy);
    return AddSettingWrite(self, &writes, name, guid, &setting, data);
  });
  FreeFormsSnapshot(&snapshot);
  if (!EFI_ERROR(status)) status = writes.Count == 0 ? EFI_NOT_FOUND : WriteSettings(self, writes);
  FreeSettingWrites(self, &writes);
  return status;
}

}  // namespace

EFI_STATUS InstallSetupDefaults(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || SystemTable->RuntimeServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  // A set of writes a crash cut short is completed (or its remains removed)
  // before anything reads the settings; without memory it waits for the
  // next start.
  CompleteInterruptedSet(bs, SystemTable->RuntimeServices);
  SetupDefaults *self = static_cast<SetupDefaults *>(AllocateZeroed(bs, sizeof(SetupDefaults)));
  if (self == nullptr) return EFI_OUT_OF_RESOURCES;
  self->BootServices = bs;
  self->RuntimeServices = SystemTable->RuntimeServices;
  self->Protocol.LoadFactoryDefaults = LoadFactoryDefaults;
  self->Protocol.LoadCustomDefaults = LoadCustomDefaults;
  self->Protocol.SaveCustomDefaults = SaveCustomDefaults;
  self->Protocol.RestoreSecurityDefaults = RestoreSecurityDefaults;

  EFI_STATUS status = InstallInstance(bs, nullptr, &kSetupDefaultsProtocolGuid, &self->Protocol, self);
  if (EFI_ERROR(status)) return status;
  gSetupDefaults = self;
  return EFI_SUCCESS;
}

}  // namespace platform
