#include "platform/components/password_service/password_service.h"

#include "platform/components/crypto/sha256.h"
#include "platform/components/password_service/entropy.h"
#include "platform/components/password_service/password_policy.h"
#include "platform/components/password_service/password_store.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"
#include "uefi/platform/machine_data_gate_protocol.h"
#include "uefi/platform/password_dialog_protocol.h"

namespace platform {
namespace {

constexpr UINT64 kSignature = 0x56535750u;  // "PWSV"

// What a slot will become at the next commit.
enum PendingKind : UINT8 { kPendingNone = 0, kPendingSet = 1, kPendingRemove = 2 };

struct PasswordService {
  PasswordServiceProtocol Protocol;  // first: the instance is found from This
  UINT64 Signature;
  EFI_SYSTEM_TABLE *SystemTable;
  PasswordServiceActivity Activity;
  BOOLEAN WriteLocked;
  UINT32 Iterations;               // rounds of new passwords
  UINT32 Floor;                    // fewer rounds than this: the record matches nothing
  UINT8 WrongTries;                // in this boot, every password and caller counted
  BOOLEAN Proven[kPasswordSlots];  // the caller showed it knows the password
  UINT32 HandleNonce;              // high half of every handle of this boot
  EntropyPool Entropy;
  PasswordStoreImage Committed;
  // Holds a PendingKind per slot; PendingRecords[slot] is meaningful only while this is
  // kPendingSet.
  UINT8 Pending[kPasswordSlots];
  PasswordRecord PendingRecords[kPasswordSlots];
};

// The functions of the protocol carry no instance pointer (except
// ApplyPendingChanges); they reach the service of this boot through it.
PasswordService *gService = nullptr;

constexpr const CHAR16 *kSlotNames[kPasswordSlots] = {u"AdminPW", u"PowerOnPW"};

BOOLEAN SameName(const CHAR16 *a, const CHAR16 *b) {
  for (UINTN i = 0; i < 64; ++i) {
    if (a[i] != b[i]) return FALSE;
    if (a[i] == 0) return TRUE;
  }
  return FALSE;
}

// The slot of a password name, or kPasswordSlots.
UINTN SlotOfName(const CHAR16 *name) {
  if (name == nullptr) return kPasswordSlots;
  for (UINTN i = 0; i < kPasswordSlots; ++i) {
    if (SameName(name, kSlotNames[i])) return i;
  }
  return kPasswordSlots;
}

// The slot of a handle this boot's GetPasswordInfo handed out, or kPasswordSlots.
UINTN SlotOfHandle(const PasswordService *service, UINT64 handle) {
  // The low half holds slot + 1. With nonce 0x40302011, handle 0x4030201100000002 gives slot 1; a
  // low half of 0 wraps to the largest UINT64 and fails the range test.
  UINT64 slot = (handle & 0xFFFFFFFFu) - 1;
  if ((handle >> 32) != service->HandleNonce || slot >= kPasswordSlots) return kPasswordSlots;
  return static_cast<UINTN>(slot);
}

// The record that is in force for a slot, pending changes included; null
// when no password is set.
const PasswordRecord *Effective(const PasswordService *service, UINTN slot) {
  switch (service->Pending[slot]) {
    case kPendingSet: return &service->PendingRecords[slot];
    case kPendingRemove: return nullptr;
    default: return service->Committed.Records[slot].Installed == 1 ? &service->Committed.Records[slot] : nullptr;
  }
}

// Characters of a NUL-terminated text, up to kPasswordMaxLength + 1.
UINTN BoundedLength(const CHAR16 *text) {
  // Stopping at 33 lets callers tell an overlong text from one of exactly 32 characters without
  // reading further.
  UINTN n = 0;
  while (n <= kPasswordMaxLength && text[n] != 0) ++n;
  return n;
}

EFI_STATUS WriteAccess(const PasswordService *service) {
  if (service->WriteLocked) return EFI_WRITE_PROTECTED;
  VOID *gate = nullptr;
  if (EFI_ERROR(service->SystemTable->BootServices->LocateProtocol(&kMachineDataGateProtocolGuid, nullptr, &gate)) ||
      gate == nullptr) {
    return EFI_NOT_READY;
  }
  return static_cast<MachineDataGateProtocol *>(gate)->GetMachineDataGate() == 1 ? EFI_SUCCESS : EFI_ALREADY_STARTED;
}

BOOLEAN MayEdit(const PasswordService *service) {
  EFI_STATUS status = WriteAccess(service);
  // EFI_ALREADY_STARTED is an error code by value but here means a gate other than 1, which still
  // allows edits; an EFI_ERROR test would refuse it.
  return status == EFI_SUCCESS || status == EFI_ALREADY_STARTED ? TRUE : FALSE;
}

// TRUE when the Size bytes of Text hash to the record's hash. A record of
// fewer rounds than the floor is a forged or damaged one and matches nothing.
BOOLEAN Matches(const PasswordService *service, const PasswordRecord *record, const VOID *text, UINTN size) {
  if (record->Iterations < service->Floor) return FALSE;
  UINT8 hash[kPasswordHashSize];
  BOOLEAN equal = FALSE;
  if (HashPassword(record, text, size, hash) == EFI_SUCCESS) {
    equal = ConstantTimeEqual(hash, record->Hash, sizeof(hash));
  }
  SecureZero(hash, sizeof(hash));
  return equal;
}

// Tells the user, through the password dialog, that no password is taken
// any more in this boot.
VOID ShowTriesExhausted(const PasswordService *service) {
  VOID *protocol = nullptr;
  if (EFI_ERROR(service->SystemTable->BootServices->LocateProtocol(&kPasswordDialogProtocolGuid, nullptr, &protocol)) ||
      protocol == nullptr) {
    return;
  }
  CHAR16 *lines[2] = {const_cast<CHAR16 *>(kPasswordTriesExhaustedLine1),
                      const_cast<CHAR16 *>(kPasswordTriesExhaustedLine2)};
  CHAR16 *buttons[1] = {const_cast<CHAR16 *>(u"OK")};
  static_cast<PasswordDialogProtocol *>(protocol)->ShowMessageList(kPasswordTriesExhaustedTitle, 2, lines, 1, buttons,
                                                                   0, 0);
}

// One try of Text against the passwords of the slots in Mask (bit n: slot
// n): TRUE and *Matched when it is one of them. Once kPasswordTriesPerBoot
// tries went wrong in this boot, every try is refused unchecked, with a
// message; the count lives here so that no caller can bypass it.
BOOLEAN TryPasswords(PasswordService *service, UINTN mask, const CHAR16 *text, UINTN size, UINTN *matched) {
  if (service->WrongTries >= kPasswordTriesPerBoot) {
    ShowTriesExhausted(service);
    return FALSE;
  }
  BOOLEAN found = FALSE;
  for (UINTN slot = 0; slot < kPasswordSlots && !found; ++slot) {
    const PasswordRecord *current = (mask & (UINTN{1} << slot)) != 0 ? Effective(service, slot) : nullptr;
    if (current != nullptr && Matches(service, current, text, size)) {
      found = TRUE;
      service->Proven[slot] = TRUE;
      if (matched != nullptr) *matched = slot;
    }
  }
  if (!found) ++service->WrongTries;
  return found;
}

// Checks Text against the policy and makes it the slot's pending password
// under a new salt.
EFI_STATUS StagePassword(PasswordService *service, UINTN slot, const CHAR16 *text) {
  UINTN length = BoundedLength(text);
  if (length == 0) return EFI_INVALID_PARAMETER;
  PasswordPolicy policy;
  ReadPasswordPolicy(service->SystemTable, &policy);
  if (!MeetsPasswordPolicy(&policy, text, length)) return EFI_SECURITY_VIOLATION;

  PasswordRecord record = {};
  record.Installed = 1;
  record.Iterations = service->Iterations;
  EFI_STATUS status = DrawEntropy(&service->Entropy, service->SystemTable, record.Salt, sizeof(record.Salt));
  if (!EFI_ERROR(status)) status = HashPassword(&record, text, length * sizeof(CHAR16), record.Hash);
  if (!EFI_ERROR(status)) {
    service->PendingRecords[slot] = record;
    service->Pending[slot] = kPendingSet;
    service->Proven[slot] = TRUE;  // the caller chose it
  }
  SecureZero(&record, sizeof(record));
  return status;
}

EFI_STATUS EFIAPI SetPassword(const CHAR16 *Name, const CHAR16 *NewText, UINT64 *Value) {
  PasswordService *service = gService;
  if (service == nullptr) return EFI_NOT_READY;
  UINTN slot = SlotOfName(Name);
  if (slot == kPasswordSlots || NewText == nullptr) return EFI_INVALID_PARAMETER;
  // A missing gate is reported as EFI_WRITE_PROTECTED here too; QueryWriteAccess tells the two
  // cases apart.
  if (!MayEdit(service)) return EFI_WRITE_PROTECTED;
  if (Effective(service, slot) != nullptr) return EFI_ALREADY_STARTED;
  return StagePassword(service, slot, NewText);
}

EFI_STATUS EFIAPI ReplacePassword(UINT64 PasswordHandle, UINTN Mode, const CHAR16 *OldText, const CHAR16 *NewText) {
  PasswordService *service = gService;
  if (service == nullptr) return EFI_NOT_READY;
  UINTN slot = SlotOfHandle(service, PasswordHandle);
  if (slot == kPasswordSlots || OldText == nullptr || NewText == nullptr) return EFI_INVALID_PARAMETER;
  if (!MayEdit(service)) return EFI_WRITE_PROTECTED;
  const PasswordRecord *current = Effective(service, slot);
  if (current == nullptr) return EFI_NOT_FOUND;
  UINTN oldLength = BoundedLength(OldText);
  if (oldLength == 0 || oldLength > kPasswordMaxLength ||
      !TryPasswords(service, UINTN{1} << slot, OldText, oldLength * sizeof(CHAR16), nullptr)) {
    return EFI_ACCESS_DENIED;
  }
  return StagePassword(service, slot, NewText);
}

BOOLEAN EFIAPI RemovePassword(UINT64 PasswordHandle) {
  PasswordService *service = gService;
  if (service == nullptr) return FALSE;
  UINTN slot = SlotOfHandle(service, PasswordHandle);
  // Only a password the caller has shown to know in this boot goes: a locked
  // record (damaged or forged) can be removed by no one.
  if (slot == kPasswordSlots || !MayEdit(service) || Effective(service, slot) == nullptr || !service->Proven[slot]) {
    return FALSE;
  }
  SecureZero(&service->PendingRecords[slot], sizeof(PasswordRecord));
  service->Pending[slot] = kPendingRemove;
  return TRUE;
}

BOOLEAN EFIAPI CheckPassword(UINT64 PasswordHandle, UINTN Mode, VOID *Reserved, const CHAR16 *Text, UINTN TextSize) {
  PasswordService *service = gService;
  if (service == nullptr || Text == nullptr || TextSize == 0 || TextSize % sizeof(CHAR16) != 0 ||
      TextSize > kPasswordMaxLength * sizeof(CHAR16)) {
    return FALSE;
  }
  UINTN slot = SlotOfHandle(service, PasswordHandle);
  if (slot == kPasswordSlots) return FALSE;
  return TryPasswords(service, UINTN{1} << slot, Text, TextSize, nullptr);
}

EFI_STATUS EFIAPI GetPasswordInfo(const CHAR16 *Name, const CHAR16 *Text, UINTN *InfoSize, PasswordInfo *Info,
                                  UINT64 *InstalledCount) {
  PasswordService *service = gService;
  if (service == nullptr) return EFI_NOT_READY;
  if (InfoSize == nullptr || InstalledCount == nullptr) return EFI_INVALID_PARAMETER;
  UINTN slot = SlotOfName(Name);
  if (slot == kPasswordSlots) return EFI_INVALID_PARAMETER;
  // The size is tested before Info, so a caller can ask for the needed size with *InfoSize = 0 and
  // a null Info.
  if (*InfoSize < sizeof(PasswordInfo)) {
    *InfoSize = sizeof(PasswordInfo);
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Info == nullptr) return EFI_INVALID_PARAMETER;
  *InfoSize = sizeof(PasswordInfo);
  ZeroBytes(Info, sizeof(PasswordInfo));
  // The handle is returned even when the answer is EFI_NOT_FOUND, and it depends on slot and nonce
  // alone, so it stays valid across edits and commits.
  Info->PasswordHandle = (static_cast<UINT64>(service->HandleNonce) << 32) | (slot + 1);
  BOOLEAN installed = Effective(service, slot) != nullptr ? TRUE : FALSE;
  Info->ServiceData[0] = static_cast<UINT8>(slot);
  Info->ServiceData[1] = installed;
  Info->ServiceData[2] = service->Pending[slot];
  *InstalledCount = installed ? 1 : 0;
  return installed ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI QueryWriteAccess() {
  PasswordService *service = gService;
  if (service == nullptr) return EFI_NOT_READY;
  return WriteAccess(service);
}

EFI_STATUS EFIAPI Reserved() { return EFI_UNSUPPORTED; }

// A commit writes the store first and keeps everything pending when the
// write fails; a discard forgets what is pending.
EFI_STATUS EFIAPI ApplyPendingChanges(BOOLEAN Commit, PasswordServiceProtocol *This) {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  // The cast works because Protocol is the first member; the signature test then rejects a This
  // that does not belong to such a record.
  PasswordService *service = reinterpret_cast<PasswordService *>(This);
  if (service->Signature != kSignature) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = EFI_SUCCESS;
  if (Commit) {
    ++service->Activity.Commits;
    BOOLEAN anything = FALSE;
    for (UINTN i = 0; i < kPasswordSlots; ++i) anything = anything || service->Pending[i] != kPendingNone;
    if (anything) {
      // Changes are merged into a copy, so Committed keeps its old content if the write fails.
      // Both slots go out in one write: a new AdminPW and a removed PowerOnPW are committed
      // together.
      PasswordStoreImage next = service->Committed;
      for (UINTN i = 0; i < kPasswordSlots; ++i) {
        if (service->Pending[i] == kPendingSet) next.Records[i] = service->PendingRecords[i];
        if (service->Pending[i] == kPendingRemove) SecureZero(&next.Records[i], sizeof(PasswordRecord));
      }
      status = SavePasswordStore(service->SystemTable->RuntimeServices, &next);
      if (!EFI_ERROR(status)) service->Committed = next;
      SecureZero(&next, sizeof(next));
      if (EFI_ERROR(status)) return status;
    }
  } else {
    ++service->Activity.Discards;
  }
  // Reached after a successful commit, an empty one or a discard. Zero equals kPendingNone, so
  // wiping also resets the slots.
  SecureZero(service->Pending, sizeof(service->Pending));
  SecureZero(service->PendingRecords, sizeof(service->PendingRecords));
  return status;
}

PasswordService *ServiceOf(const PasswordServiceProtocol *protocol) {
  return InstanceFromInterface<PasswordService>(protocol, kSignature);
}

}  // namespace

EFI_STATUS InstallPasswordService(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  PasswordService *service = static_cast<PasswordService *>(AllocateZeroed(bs, sizeof(PasswordService)));
  if (service == nullptr) return EFI_OUT_OF_RESOURCES;
  service->Signature = kSignature;
  service->SystemTable = SystemTable;
  service->Iterations = kPasswordHashIterations;
  service->Floor = kPasswordHashIterations;
  LoadPasswordStore(SystemTable->RuntimeServices, &service->Committed);
  UINT8 nonce[4] = {};
  DrawEntropy(&service->Entropy, SystemTable, nonce, sizeof(nonce));
  service->HandleNonce = static_cast<UINT32>(nonce[0] | (nonce[1] << 8) | (nonce[2] << 16)) |
                         (static_cast<UINT32>(nonce[3]) << 24) | 1u;  // never 0: a zeroed handle is no handle

  PasswordServiceProtocol &p = service->Protocol;
  p.SetPassword = SetPassword;
  p.ReplacePassword = ReplacePassword;
  p.RemovePassword = RemovePassword;
  p.CheckPassword = CheckPassword;
  p.Reserved4 = p.Reserved5 = p.Reserved6 = Reserved;
  p.GetPasswordInfo = GetPasswordInfo;
  p.Reserved8 = p.Reserved9 = p.Reserved10 = p.Reserved11 = p.Reserved12 = Reserved;
  p.QueryWriteAccess = QueryWriteAccess;
  p.ApplyPendingChanges = ApplyPendingChanges;

  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = bs->InstallProtocolInterface(&handle, &kPasswordServiceProtocolGuid, EFI_NATIVE_INTERFACE, &p);
  if (EFI_ERROR(status)) {
    SecureZero(service, sizeof(*service));
    bs->FreePool(service);
    return status;
  }
  gService = service;
  return EFI_SUCCESS;
}

EFI_STATUS GetPasswordServiceActivity(const PasswordServiceProtocol *Service, PasswordServiceActivity *Activity) {
  if (Service == nullptr || Activity == nullptr) return EFI_INVALID_PARAMETER;
  PasswordService *service = ServiceOf(Service);
  if (service == nullptr) return EFI_INVALID_PARAMETER;
  *Activity = service->Activity;
  return EFI_SUCCESS;
}

EFI_STATUS SetPasswordWriteLock(PasswordServiceProtocol *Service, BOOLEAN Locked) {
  PasswordService *service = ServiceOf(Service);
  if (service == nullptr) return EFI_INVALID_PARAMETER;
  service->WriteLocked = Locked;
  return EFI_SUCCESS;
}

EFI_STATUS SetPasswordHashIterations(PasswordServiceProtocol *Service, UINT32 Iterations) {
  PasswordService *service = ServiceOf(Service);
  if (service == nullptr || Iterations == 0) return EFI_INVALID_PARAMETER;
  service->Iterations = Iterations;
  if (Iterations < service->Floor) service->Floor = Iterations;
  return EFI_SUCCESS;
}

BOOLEAN CheckAnyPassword(PasswordServiceProtocol *Service, const CHAR16 *Text, UINTN TextSize, BOOLEAN *Administrator) {
  PasswordService *service = ServiceOf(Service);
  if (Administrator != nullptr) *Administrator = FALSE;
  if (service == nullptr || Text == nullptr || TextSize == 0 || TextSize % sizeof(CHAR16) != 0 ||
      TextSize > kPasswordMaxLength * sizeof(CHAR16)) {
    return FALSE;
  }
  UINTN slot = kPasswordSlots;
  if (!TryPasswords(service, (UINTN{1} << kPasswordSlots) - 1, Text, TextSize, &slot)) return FALSE;
  if (Administrator != nullptr) *Administrator = slot == 0 ? TRUE : FALSE;
  return TRUE;
}

UINTN PasswordTriesLeft(const PasswordServiceProtocol *Service) {
  PasswordService *service = ServiceOf(Service);
  if (service == nullptr) return 0;
  return service->WrongTries >= kPasswordTriesPerBoot ? 0 : kPasswordTriesPerBoot - service->WrongTries;
}

}  // namespace platform
