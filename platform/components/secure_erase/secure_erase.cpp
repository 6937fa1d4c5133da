// The handler carries no context: it reaches the services through the one
// pointer InstallSecureErase sets (each install, each boot on the host,
// replaces it).
#include "platform/components/secure_erase/secure_erase.h"

#include "platform/components/crypto/sha256.h"
#include "platform/components/drive_password/drive_list.h"
#include "platform/components/drive_password/password_entry.h"
#include "platform/components/support/line_text.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/popup.h"
#include "platform/components/support/question_registry.h"
#include "platform/components/support/setup_ready_notify.h"

namespace platform {
namespace {

constexpr CHAR16 kTitle[] = u"Secure Erase";
constexpr CHAR16 kNothingChanged[] = u"Nothing was changed.";
constexpr CHAR16 kCyclePower[] = u"Cycle power to erase this drive.";

struct SecureErase {
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_EVENT ReadyEvent;
  VOID *ReadyRegistration;
  const CHAR8 *TemporaryPassword;  // the platform's, see InstallSecureErase
};

SecureErase *gSecureErase = nullptr;

EFI_BOOT_SERVICES *Bs() { return gSecureErase->SystemTable->BootServices; }

VOID Show(const CHAR16 *first, const CHAR16 *second = nullptr, const CHAR16 *third = nullptr) {
  const CHAR16 *lines[] = {first, second, third, nullptr};
  ShowMessage(Bs(), kTitle, lines);
}

VOID EFIAPI PrepareList(EFI_EVENT, VOID *Context) {
  EFI_BOOT_SERVICES *bs = static_cast<SecureErase *>(Context)->SystemTable->BootServices;
  ShowEraseList(bs, LocateDrives(bs));
}

// Why the drive cannot be erased now, or null.
const CHAR16 *StateRefusal(const DriveSecurityInfo &info) {
  if ((info.State & kDriveSecurityFrozen) != 0) return u"The drive is frozen: it cannot be erased now.";
  if ((info.State & kDriveSecurityLocked) != 0) {
    return u"The drive is locked: it cannot be erased until it is unlocked at a start.";
  }
  if ((info.State & kDriveSecurityTriesExpired) != 0) return u"Too many wrong passwords were entered for this drive.";
  return nullptr;
}

// What the drive's answer means, in words.
VOID Report(EFI_STATUS status, DriveSecurityProtocol *drives, UINTN index, BOOLEAN hadPassword) {
  DriveSecurityInfo info;
  ZeroBytes(&info, sizeof(info));
  drives->GetDriveInfo(drives, index, &info);
  LineText name;
  AddDriveName(&name, index, info);
  switch (status) {
    case EFI_SUCCESS: {
      name.Add(u" was erased.");
      Show(name.Text, u"All data on it is gone.", hadPassword ? u"Diskward is disabled on it." : nullptr);
      return;
    }
    case EFI_ACCESS_DENIED: {
      LineText tries;
      if (info.TriesLeft == 0) {
        tries.Add(u"No tries are left. ").Add(kCyclePower);
      } else {
        tries.Add(u"The drive takes ").AddNumber(info.TriesLeft);
        tries.Add(info.TriesLeft == 1 ? u" more wrong password" : u" more wrong passwords");
        tries.Add(u" until it is power cycled.");
      }
      Show(u"The password is neither the drive's User nor its Master password.", tries.Text, kNothingChanged);
      return;
    }
    case EFI_SECURITY_VIOLATION:
      Show(u"Too many wrong passwords were entered for this drive.", kCyclePower, kNothingChanged);
      return;
    case EFI_WRITE_PROTECTED: Show(u"The drive cannot be erased now.", kCyclePower, kNothingChanged); return;
    default: {
      LineText line;
      line.Add(u"The drive refused the erase (status ").AddHex(status).Add(u").");
      Show(line.Text, kNothingChanged);
      return;
    }
  }
}

// A drive without a User password: the temporary one, the erase with it,
// and the temporary one taken off again when the erase failed.
EFI_STATUS EraseWithTemporaryPassword(DriveSecurityProtocol *drives, UINTN index) {
  UINT8 temporary[kDrivePasswordSize];
  ZeroBytes(temporary, sizeof(temporary));
  const CHAR8 *password = gSecureErase->TemporaryPassword;
  for (UINTN i = 0; i < kDrivePasswordSize && password[i] != 0; ++i) temporary[i] = static_cast<UINT8>(password[i]);
  EFI_STATUS status = drives->SetPassword(drives, index, kDriveUserPassword, nullptr, temporary);
  if (!EFI_ERROR(status)) {
    status = drives->SecureErase(drives, index, temporary);
    if (EFI_ERROR(status)) drives->DisablePassword(drives, index, temporary);
  }
  return status;
}

VOID Erase(DriveSecurityProtocol *drives, UINTN index, const DriveSecurityInfo &info) {
  const CHAR16 *refusal = StateRefusal(info);
  if (refusal != nullptr) {
    if ((info.State & kDriveSecurityFrozen) == 0 && (info.State & kDriveSecurityLocked) != 0) {
      Show(refusal, kNothingChanged);
    } else {
      Show(refusal, kCyclePower, kNothingChanged);
    }
    return;
  }
  LineText warning;
  warning.Add(u"WARNING: all data on ");
  AddDriveName(&warning, index, info);
  warning.Add(u" will be erased.");
  const CHAR16 *ask[] = {warning.Text, u"It cannot be recovered afterwards.", u"Erase the drive?", nullptr};
  if (!AskYesNo(Bs(), kTitle, ask)) return;  // "No": nothing changed

  BOOLEAN hadPassword = (info.State & kDriveSecurityEnabled) != 0;
  EFI_STATUS status;
  if (hadPassword) {
    LineText name;
    AddDriveName(&name, index, info);
    const CHAR16 *lines[] = {name.Text, u"Enter the drive's Diskward User or Master Password"};
    UINT8 password[kDrivePasswordSize];
    DrivePasswordEntry entry = ReadDrivePassword(Bs(), kTitle, lines, 2, password);
    status = entry == DrivePasswordEntry::Read ? drives->SecureErase(drives, index, password) : EFI_ABORTED;
    SecureZero(password, sizeof(password));
    if (entry != DrivePasswordEntry::Read) return;  // Esc, or said already
  } else {
    status = EraseWithTemporaryPassword(drives, index);
  }
  Report(status, drives, index, hadPassword);
}

}  // namespace

EFI_STATUS ShowEraseList(EFI_BOOT_SERVICES *BootServices, DriveSecurityProtocol *Drives) {
  DriveListLayout layout;
  layout.Label = kEraseListLabel;
  layout.FirstQuestion = kFirstEraseQuestion;
  layout.TargetForm = 0;
  layout.EntryHelp = u"Erases all data on this drive with the drive's own secure erase command.";
  layout.NoFeatureSuffix = u" (no drive security feature: no Secure Erase)";
  layout.NoFeatureHelp = u"Secure Erase needs a drive with the drive security feature.";
  layout.NoDriveLine = u"No drive supports Secure Erase.";
  return InsertDriveList(BootServices, Drives, layout);
}

EFI_STATUS EFIAPI SecureEraseHandler(HandlerArgs *Args) {
  if (Args == nullptr || gSecureErase == nullptr || Args->QuestionId < kFirstEraseQuestion ||
      Args->QuestionId >= kFirstEraseQuestion + kMaxListedDrives) {
    return EFI_INVALID_PARAMETER;
  }
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
  DriveSecurityProtocol *drives = nullptr;
  UINTN index = 0;
  DriveSecurityInfo info;
  if (!ListedDrive(Bs(), kFirstEraseQuestion, Args->QuestionId, &drives, &index, &info)) {
    return EFI_NOT_FOUND;  // the list no longer fits the drives
  }
  Erase(drives, index, info);
  return EFI_SUCCESS;
}

EFI_STATUS InstallSecureErase(EFI_SYSTEM_TABLE *SystemTable, const CHAR8 *TemporaryPassword) {
  if (TemporaryPassword == nullptr || TemporaryPassword[0] == 0) return EFI_INVALID_PARAMETER;
  CallbackRegistryProtocol *registry = nullptr;
  EFI_STATUS status = LocateQuestionRegistry(SystemTable, &registry);
  if (EFI_ERROR(status)) return status;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  auto *self = static_cast<SecureErase *>(AllocateZeroed(bs, sizeof(SecureErase)));
  if (self == nullptr) return EFI_OUT_OF_RESOURCES;
  self->SystemTable = SystemTable;
  self->TemporaryPassword = TemporaryPassword;
  status = NotifyOnSetupInfoReady(bs, PrepareList, self, &self->ReadyEvent, &self->ReadyRegistration);
  if (EFI_ERROR(status)) {
    bs->FreePool(self);
    return status;
  }
  const QuestionHandlerSet handlers[] = {QuestionRange(kFirstEraseQuestion, kMaxListedDrives, SecureEraseHandler)};
  status = RegisterQuestionHandlers(registry, handlers);
  if (EFI_ERROR(status)) {
    bs->CloseEvent(self->ReadyEvent);
    bs->FreePool(self);
    return status;
  }
  gSecureErase = self;
  return EFI_SUCCESS;
}

}  // namespace platform
