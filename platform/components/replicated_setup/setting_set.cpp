/*
 * Reads the stored settings and their custom defaults into a linked list, compares a backup file
 * with that list and writes the file's contents back to the variables. ReadSettingSet builds the
 * list from the varstores that the forms declare. MatchBackupToSettings must accept the file
 * before ApplyBackupToSettings runs, because applying does not repeat its checks. The same list,
 * read before any write, is also the old state that RestoreSteps puts back after a failure. A
 * setting's record has a null CustomOf, while a custom defaults record points at its setting.
 */
#include "platform/components/replicated_setup/setting_set.h"

#include "platform/components/setup_defaults/forms_snapshot.h"
#include "platform/components/setup_defaults/setup_defaults.h"
#include "platform/components/smm/factory_variables.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/text.h"

namespace platform {
namespace {

// The attributes a custom defaults entry must have in a backup, and those it is created with when
// this machine holds none yet.
constexpr UINT32 kCustomCopyAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
// Characters of the suffix without its NUL, which sizeof counts too.
constexpr UINTN kCustomSuffixChars = sizeof(kStoredCustomDefaultsSuffix) / sizeof(CHAR16) - 1;

BOOLEAN TextEquals(const CHAR16 *a, const CHAR16 *b) {
  UINTN i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  return a[i] == b[i] ? TRUE : FALSE;
}

BOOLEAN BytesEqual(const UINT8 *a, const UINT8 *b, UINTN size) {
  for (UINTN i = 0; i < size; ++i) {
    if (a[i] != b[i]) return FALSE;
  }
  return TRUE;
}

// Looks through settings and custom copies alike; a variable is the same only when both GUID and
// name agree.
const SettingCopy *Find(const SettingSet &set, const CHAR16 *name, const EFI_GUID &guid) {
  for (const SettingCopy *c = set.First; c != nullptr; c = c->Next) {
    if (GuidEquals(c->Guid, guid) && TextEquals(c->Name, name)) return c;
  }
  return nullptr;
}

// Like Find, but for a name inside the file, which is unaligned and has no terminator.
const SettingCopy *FindEntry(const SettingSet &set, const BackupEntryView &entry) {
  for (const SettingCopy *c = set.First; c != nullptr; c = c->Next) {
    if (GuidEquals(c->Guid, entry.Guid) && BackupNameEquals(entry, c->Name)) return c;
  }
  return nullptr;
}

// The setting of Set whose custom defaults Entry names, or null.
const SettingCopy *CustomOwner(const SettingSet &set, const BackupEntryView &entry) {
  // An entry needs at least one character before the suffix. If the suffix had 6 characters, a
  // name of 11 would give a base of 5, and only settings with names of 5 characters would be
  // compared.
  if (entry.NameChars <= kCustomSuffixChars) return nullptr;
  UINTN base = entry.NameChars - kCustomSuffixChars;
  for (UINTN i = 0; i < kCustomSuffixChars; ++i) {
    if (BackupNameChar(entry, base + i) != kStoredCustomDefaultsSuffix[i]) return nullptr;
  }
  for (const SettingCopy *c = set.First; c != nullptr; c = c->Next) {
    // Custom copies are passed over, so that the owner is a setting and not another custom
    // defaults variable.
    if (c->CustomOf != nullptr || !GuidEquals(c->Guid, entry.Guid) || TextLength(c->Name) != base) continue;
    BOOLEAN same = TRUE;
    for (UINTN i = 0; i < base && same; ++i) same = c->Name[i] == BackupNameChar(entry, i) ? TRUE : FALSE;
    if (same) return c;
  }
  return nullptr;
}

// SetVariable needs an aligned, NUL-terminated name, which the file does not hold, so one is made
// in pool memory. The caller frees it; null means out of memory.
CHAR16 *EntryName(EFI_BOOT_SERVICES *bs, const BackupEntryView &entry) {
  CHAR16 *name = static_cast<CHAR16 *>(AllocateZeroed(bs, (entry.NameChars + 1) * sizeof(CHAR16)));
  if (name == nullptr) return nullptr;
  for (UINTN i = 0; i < entry.NameChars; ++i) name[i] = BackupNameChar(entry, i);
  return name;
}

// Copies at most outSize characters and puts the NUL after them, so out must have outSize + 1
// elements.
VOID CopyNameOut(CHAR16 *out, UINTN outSize, const BackupEntryView &entry) {
  if (out == nullptr || outSize == 0) return;
  UINTN n = entry.NameChars < outSize ? entry.NameChars : outSize;
  for (UINTN i = 0; i < n; ++i) out[i] = BackupNameChar(entry, i);
  out[n] = 0;
}

// Reads Name into a new record appended at *Tail; EFI_NOT_FOUND when the
// variable is absent, empty or volatile.
EFI_STATUS ReadCopy(EFI_BOOT_SERVICES *bs, EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, const EFI_GUID &guid,
                    const SettingCopy *customOf, SettingCopy ***tail) {
  UINTN size = 0;
  UINT32 attributes = 0;
  EFI_STATUS status = rt->GetVariable(name, &guid, &attributes, &size, nullptr);
  // With a size of 0 a variable that has data answers EFI_BUFFER_TOO_SMALL and sets size. A
  // success here would mean no data, which counts as not found.
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  if (size == 0) return EFI_NOT_FOUND;
  auto *copy = static_cast<SettingCopy *>(AllocateZeroed(bs, sizeof(SettingCopy)));
  UINTN length = TextLength(name);
  CHAR16 *nameCopy = static_cast<CHAR16 *>(AllocateZeroed(bs, (length + 1) * sizeof(CHAR16)));
  UINT8 *data = static_cast<UINT8 *>(AllocateZeroed(bs, size));
  // The three blocks are checked together, so any mix of them may be null and only those present
  // are freed.
  if (copy == nullptr || nameCopy == nullptr || data == nullptr) {
    FreeIfSet(bs, copy);
    FreeIfSet(bs, nameCopy);
    FreeIfSet(bs, data);
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN read = size;
  status = rt->GetVariable(name, &guid, &attributes, &read, data);
  // The attributes are taken from this second read, which delivers the data as well. A volatile
  // variable is dropped, since its value does not outlast a restart.
  if (EFI_ERROR(status) || (attributes & EFI_VARIABLE_NON_VOLATILE) == 0) {
    bs->FreePool(copy);
    bs->FreePool(nameCopy);
    bs->FreePool(data);
    return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  }
  CopyBytes(nameCopy, name, length * sizeof(CHAR16));
  copy->Name = nameCopy;
  copy->Guid = guid;
  copy->Attributes = attributes;
  copy->Data = data;
  copy->Size = read < size ? read : size;
  // The new record is linked only when complete. tail then moves to its Next field, which is null
  // from the zeroed allocation; on the failure paths above the list and tail are unchanged.
  copy->CustomOf = customOf;
  **tail = copy;
  *tail = &copy->Next;
  return EFI_SUCCESS;
}

// Writes Data under Name, or deletes Name when Data is null.
EFI_STATUS Put(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, const EFI_GUID &guid, UINT32 attributes, const UINT8 *data,
               UINTN size) {
  // SetVariable takes a GUID pointer that is not const, hence the local copy.
  EFI_GUID vendor = guid;
  if (data == nullptr) {
    // A size of 0 deletes the variable. One that is already gone is what was wanted, so
    // EFI_NOT_FOUND becomes success; this also lets an undo delete something that was never
    // created.
    EFI_STATUS status = rt->SetVariable(name, &vendor, 0, 0, nullptr);
    return status == EFI_NOT_FOUND ? EFI_SUCCESS : status;
  }
  return rt->SetVariable(name, &vendor, attributes, size, data);
}

// The steps of a restore in a fixed order: first the backup's entries, then
// the custom defaults of Set that the backup lacks. Step(Index) applies
// one (or, undoing, puts back what Set holds for it); Run stops at the first
// failure and returns it with *Done the steps that succeeded.
struct RestoreSteps {
  EFI_BOOT_SERVICES *BootServices;
  EFI_RUNTIME_SERVICES *RuntimeServices;
  const UINT8 *File;
  UINTN Size;
  const SettingSet *Set;

  // Applies or undoes one entry. Set holds the state from before the restore, not the live one, so
  // both directions take the same decision for the same entry.
  EFI_STATUS Entry(const BackupEntryView &entry, BOOLEAN undo) {
    const SettingCopy *current = FindEntry(*Set, entry);
    // Only settings are skipped when equal; a custom copy is written even if its bytes agree. A
    // skipped setting still counts as a step in Run, and undoing skips it again.
    if (current != nullptr && current->CustomOf == nullptr && current->Size == entry.Size &&
        BytesEqual(current->Data, entry.Data, entry.Size)) {
      return EFI_SUCCESS;  // a setting already as the backup has it
    }
    CHAR16 *name = EntryName(BootServices, entry);
    if (name == nullptr) return EFI_OUT_OF_RESOURCES;
    EFI_STATUS status;
    if (undo) {
      // An entry that Set does not know was created by the restore, so undoing it means deleting
      // it.
      status = current != nullptr
                   ? Put(RuntimeServices, name, entry.Guid, current->Attributes, current->Data, current->Size)
                   : Put(RuntimeServices, name, entry.Guid, 0, nullptr, 0);
    } else {
      // An existing variable keeps its own attributes, because SetVariable refuses to change the
      // attributes of one that exists.
      UINT32 attributes = current != nullptr ? current->Attributes : kCustomCopyAttributes;
      status = Put(RuntimeServices, name, entry.Guid, attributes, entry.Data, entry.Size);
    }
    BootServices->FreePool(name);
    return status;
  }

  BOOLEAN InFile(const SettingCopy &copy) {
    UINTN offset = 0;
    BackupEntryView entry;
    while (NextBackupEntry(File, Size, &offset, &entry)) {
      if (GuidEquals(entry.Guid, copy.Guid) && BackupNameEquals(entry, copy.Name)) return TRUE;
    }
    return FALSE;
  }

  // Runs the first Limit steps (all for ~0); applying, or undoing them.
  EFI_STATUS Run(UINTN limit, BOOLEAN undo, UINTN *done) {
    UINTN index = 0;
    UINTN offset = 0;
    BackupEntryView entry;
    // Apply and undo walk the same entries in the same order, so an index names the same step in
    // both. That is what lets an undo be limited by a count alone.
    while (index < limit && NextBackupEntry(File, Size, &offset, &entry)) {
      EFI_STATUS status = Entry(entry, undo);
      // An undo does not stop at a failure: the remaining steps are still put back.
      if (EFI_ERROR(status) && !undo) {
        *done = index;
        return status;
      }
      ++index;
    }
    for (const SettingCopy *c = Set->First; c != nullptr && index < limit; c = c->Next) {
      // Settings are never deleted here. A custom copy that the file contains was handled by the
      // first loop, so only those the backup lacks are left.
      if (c->CustomOf == nullptr || InFile(*c)) continue;
      EFI_STATUS status = undo ? Put(RuntimeServices, c->Name, c->Guid, c->Attributes, c->Data, c->Size)
                               : Put(RuntimeServices, c->Name, c->Guid, 0, nullptr, 0);
      if (EFI_ERROR(status) && !undo) {
        *done = index;
        return status;
      }
      ++index;
    }
    *done = index;
    return EFI_SUCCESS;
  }
};

}  // namespace

// Walks the declared varstores and keeps those that exist as non-volatile variables. A declaration
// without such a variable is skipped; running out of memory stops the walk and frees what was
// collected.
EFI_STATUS ReadSettingSet(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices, SettingSet *Set) {
  if (BootServices == nullptr || RuntimeServices == nullptr || Set == nullptr) return EFI_INVALID_PARAMETER;
  ZeroBytes(Set, sizeof(*Set));
  Set->BootServices = BootServices;
  FormsSnapshot snapshot;
  EFI_STATUS status = TakeFormsSnapshot(BootServices, &snapshot);
  if (EFI_ERROR(status)) return status;
  SettingCopy **tail = &Set->First;
  status = EFI_SUCCESS;
  ForEachOpcode(snapshot, [&](const IfrOpcode &op) {
    VarstoreDeclaration d;
    if (!ReadVarstoreDeclaration(op, &d) || d.NameLength == 0 || d.NameLength > kBackupMaxNameChars) return TRUE;
    // Variables under the factory GUID are left out of the set, and so out of backup and restore.
    if (GuidEquals(d.Guid, kFactoryVariableGuid)) return TRUE;
    CHAR16 name[kBackupMaxNameChars + 1];
    for (UINTN i = 0; i < d.NameLength; ++i) name[i] = d.Name[i];
    name[d.NameLength] = 0;
    if (Find(*Set, name, d.Guid) != nullptr) return TRUE;  // declared by an earlier formset
    // Remembers the link that the setting will be stored in. After ReadCopy has moved tail on,
    // *settingSlot is the new record, which the custom copy needs as its CustomOf.
    SettingCopy **settingSlot = tail;
    EFI_STATUS s = ReadCopy(BootServices, RuntimeServices, name, d.Guid, nullptr, &tail);
    if (s == EFI_OUT_OF_RESOURCES) {
      status = s;
      return FALSE;
    }
    if (EFI_ERROR(s)) return TRUE;
    ++Set->Settings;
    UINTN length = d.NameLength;
    // The combined name must also fit into 128 characters; a setting with a longer one stays in
    // the set without a custom copy.
    if (length + kCustomSuffixChars > kBackupMaxNameChars) return TRUE;
    CHAR16 custom[kBackupMaxNameChars + 1];
    CopyBytes(custom, name, length * sizeof(CHAR16));
    // The extra character is the NUL of the suffix, which ends the combined name.
    CopyBytes(custom + length, kStoredCustomDefaultsSuffix, (kCustomSuffixChars + 1) * sizeof(CHAR16));
    s = ReadCopy(BootServices, RuntimeServices, custom, d.Guid, *settingSlot, &tail);
    if (s == EFI_OUT_OF_RESOURCES) {
      status = s;
      return FALSE;
    }
    if (!EFI_ERROR(s)) ++Set->CustomCopies;
    return TRUE;
  });
  FreeFormsSnapshot(&snapshot);
  if (EFI_ERROR(status)) FreeSettingSet(Set);
  return status;
}

// Frees the records and leaves an empty set, so a second call does no harm. A set that was zeroed
// but never read has no BootServices and is left alone.
VOID FreeSettingSet(SettingSet *Set) {
  if (Set == nullptr || Set->BootServices == nullptr) return;
  while (SettingCopy *c = Set->First) {
    Set->First = c->Next;
    Set->BootServices->FreePool(c->Name);
    Set->BootServices->FreePool(c->Data);
    Set->BootServices->FreePool(c);
  }
  Set->Settings = 0;
  Set->CustomCopies = 0;
}

// Makes one array record for each list record, in list order. The records borrow names and data
// from Set, so they must not be used after FreeSettingSet; the caller frees the array alone.
BackupVariable *SettingSetAsBackup(const SettingSet &Set) {
  UINTN count = Set.Settings + Set.CustomCopies;
  // An empty set still gets one record, so a null result can only mean that memory ran out.
  auto *records = static_cast<BackupVariable *>(
      AllocateZeroed(Set.BootServices, (count == 0 ? 1 : count) * sizeof(BackupVariable)));
  if (records == nullptr) return nullptr;
  UINTN i = 0;
  for (const SettingCopy *c = Set.First; c != nullptr && i < count; c = c->Next, ++i) {
    records[i] = {c->Name, c->Guid, c->Attributes, c->Data, c->Size};
  }
  return records;
}

// Checks each entry for a repeat, an unknown variable and a difference, then looks for settings
// the file lacks. It returns at the first mismatch with that variable's name in Name; on None the
// name stays empty.
RestoreMismatch MatchBackupToSettings(const UINT8 *File, UINTN Size, const SettingSet &Set, CHAR16 *Name,
                                      UINTN NameSize) {
  if (Name != nullptr && NameSize != 0) Name[0] = 0;
  UINTN offset = 0;
  BackupEntryView entry;
  while (NextBackupEntry(File, Size, &offset, &entry)) {
    // The same variable again later in the file.
    UINTN later = offset;
    BackupEntryView other;
    while (NextBackupEntry(File, Size, &later, &other)) {
      if (GuidEquals(other.Guid, entry.Guid) && other.NameChars == entry.NameChars &&
          BytesEqual(other.Name, entry.Name, 2 * entry.NameChars)) {
        CopyNameOut(Name, NameSize, entry);
        return RestoreMismatch::Repeated;
      }
    }
    const SettingCopy *current = FindEntry(Set, entry);
    // A known variable brings its owner with it, which is null for a setting. An unknown one is
    // accepted only as custom defaults of a setting that exists here.
    const SettingCopy *owner = current != nullptr ? current->CustomOf : CustomOwner(Set, entry);
    if (current == nullptr && owner == nullptr) {
      CopyNameOut(Name, NameSize, entry);
      return RestoreMismatch::Unknown;
    }
    // Custom defaults must be as large as the setting they belong to. With a setting of 100 bytes,
    // a custom entry of 96 is reported as Different, even if the copy stored here has 96 bytes.
    BOOLEAN fits = owner == nullptr ? (entry.Attributes == current->Attributes && entry.Size == current->Size)
                                    : (entry.Attributes == kCustomCopyAttributes && entry.Size == owner->Size);
    if (!fits) {
      CopyNameOut(Name, NameSize, entry);
      return RestoreMismatch::Different;
    }
  }
  for (const SettingCopy *c = Set.First; c != nullptr; c = c->Next) {
    // Missing custom defaults are no mismatch: the restore deletes them, so that this machine ends
    // up with the same ones as the backup.
    if (c->CustomOf != nullptr) continue;
    BOOLEAN found = FALSE;
    offset = 0;
    while (!found && NextBackupEntry(File, Size, &offset, &entry)) {
      found = GuidEquals(entry.Guid, c->Guid) && BackupNameEquals(entry, c->Name);
    }
    if (!found) {
      if (Name != nullptr && NameSize != 0) CopyTextCut(Name, NameSize, c->Name);
      return RestoreMismatch::Missing;
    }
  }
  return RestoreMismatch::None;
}

EFI_STATUS ApplyBackupToSettings(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices,
                                 const UINT8 *File, UINTN Size, const SettingSet &Set) {
  RestoreSteps steps{BootServices, RuntimeServices, File, Size, &Set};
  UINTN done = 0;
  // The limit is the largest UINTN, so the run ends with the steps and not with the count.
  EFI_STATUS status = steps.Run(~UINTN(0), FALSE, &done);
  if (EFI_ERROR(status)) {
    // The failed step may have half-happened: put it back too.
    UINTN undone = 0;
    // If the step with index 3 fails, done is 3 and the undo runs steps 0 to 3, the failed one
    // included. The caller gets the error that stopped the restore; the result of the undo is not
    // reported.
    steps.Run(done + 1, TRUE, &undone);
  }
  return status;
}

}  // namespace platform
