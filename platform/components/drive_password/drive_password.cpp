// The handlers carry no context: they reach the services through the one
// pointer InstallDrivePassword sets (each install, each boot on the host,
// replaces it).
#include "platform/components/drive_password/drive_password.h"

#include "content/question_ids.h"
#include "platform/components/crypto/sha256.h"
#include "platform/components/drive_password/drive_list.h"
#include "platform/components/drive_password/password_entry.h"
#include "platform/components/support/browser_byte.h"
#include "platform/components/support/line_text.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
#include "platform/components/support/popup.h"
#include "platform/components/support/question_registry.h"
#include "platform/components/support/setup_ready_notify.h"
#include "uefi/platform/drive_security_protocol.h"

namespace platform {
namespace {

// Both the stored variable and the browser's pending copy are addressed by this name, so the two
// must go on using the same constant.
constexpr CHAR16 kDiskwardVariable[] = u"VO_Diskward";
// Closes the pop-ups here that report a refusal; the success messages go without it.
constexpr CHAR16 kNothingChanged[] = u"Nothing was changed.";
constexpr CHAR16 kCyclePower[] = u"Cycle power to manage Diskward on this drive.";

// Used twice: to register DrivePasswordActionHandler and, through IsAction, to check its argument.
// A new action needs an entry here and its own cases in Title, Report and RunAction, because the
// default branches of the first two speak of disabling Diskward.
const EFI_QUESTION_ID kActionQuestions[] = {question_id::kSetDiskwardMasterPassword,
                                            question_id::kChangeDiskwardMasterPassword, question_id::kEnableDiskward,
                                            question_id::kChangeDiskwardUserPassword, question_id::kDisableDiskward};

// Allocated from pool by InstallDrivePassword and, once installation succeeds, kept for good: the
// ready event holds it as its context and gDrivePassword points to it.
struct DrivePassword {
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_EVENT ReadyEvent;
  VOID *ReadyRegistration;
  // Index as GetDriveInfo takes it, 0 first. It means nothing while HasSelection is FALSE, since 0
  // is also a valid drive.
  UINTN Selected;
  BOOLEAN HasSelection;
};

// Set as the last step of a successful install. The handlers answer EFI_INVALID_PARAMETER while it
// is null.
DrivePassword *gDrivePassword = nullptr;

// Dereferences gDrivePassword without a check, so callers must run after it is set; the handlers
// test it before they get here.
EFI_BOOT_SERVICES *Bs() { return gDrivePassword->SystemTable->BootServices; }

// The array is passed without a count and ends at a null, so an omitted second or third line
// simply shortens the message. A third line given after a null second would come after that end.
VOID Show(const CHAR16 *title, const CHAR16 *first, const CHAR16 *second = nullptr, const CHAR16 *third = nullptr) {
  const CHAR16 *lines[] = {first, second, third, nullptr};
  ShowMessage(Bs(), title, lines);
}

// The selected drive's state; FALSE when there is none.
BOOLEAN SelectedInfo(DriveSecurityProtocol **drives, DriveSecurityInfo *info) {
  *drives = LocateDrives(Bs());
  // *drives is filled before this test, so it can be non-null although the result is FALSE. The
  // result, not the pointer, tells whether there is a drive to work on.
  if (*drives == nullptr || !gDrivePassword->HasSelection) return FALSE;
  // The state is asked from the drive at each call and not cached, so a command just carried out
  // or a drive that has gone shows up at once.
  if ((*drives)->GetDriveInfo(*drives, gDrivePassword->Selected, info) != EFI_SUCCESS) return FALSE;
  return (info->State & kDriveSecuritySupported) != 0;
}

// Turns a drive's state into the layout the form conditions read. A supported, enabled and frozen
// drive that is not locked, has tries left and has no Master password gives 1, 1, 1, 0 and then
// zeros. A null info, or a drive without the feature, gives 12 zeros.
VOID DiskwardBytes(const DriveSecurityInfo *info, UINT8 *bytes) {
  ZeroBytes(bytes, kDiskwardSize);
  if (info == nullptr || (info->State & kDriveSecuritySupported) == 0) return;
  bytes[0] = 1;
  bytes[1] = (info->State & kDriveSecurityEnabled) != 0;
  bytes[2] = (info->State & kDriveSecurityFrozen) != 0;
  // Locked and out of tries share one byte, as the forms treat both alike; StateRefusal tells them
  // apart when it words the pop-up.
  bytes[3] = (info->State & (kDriveSecurityLocked | kDriveSecurityTriesExpired)) != 0;
  bytes[8] = (info->State & kDriveMasterPasswordSet) != 0;
}

// Writes the selected drive's bytes (all 0 without one) into VO_Diskward
// and, with Browser, into the browser's pending copy.
VOID ShowSelectedDrive(BOOLEAN browser) {
  DriveSecurityProtocol *drives = nullptr;
  DriveSecurityInfo info;
  UINT8 wanted[kDiskwardSize];
  // SelectedInfo fills info before the conditional takes its address, so DiskwardBytes gets either
  // a filled structure or null.
  DiskwardBytes(SelectedInfo(&drives, &info) ? &info : nullptr, wanted);
  EFI_RUNTIME_SERVICES *rt = gDrivePassword->SystemTable->RuntimeServices;
  UINT8 stored[kDiskwardSize];
  UINTN size = sizeof(stored);
  UINT32 attributes = 0;
  EFI_GUID setup = kSetupVariableGuid;
  // The read does two jobs: it proves that the variable exists with exactly 12 bytes, and it
  // fetches the attributes that the write below must repeat, since SetVariable refuses to change
  // those of an existing variable. On a mismatch the browser copy is left alone too.
  if (rt->GetVariable(kDiskwardVariable, &setup, &attributes, &size, stored) != EFI_SUCCESS || size != kDiskwardSize) {
    return;  // not this machine's Setup
  }
  BOOLEAN same = TRUE;
  for (UINTN i = 0; i < kDiskwardSize; ++i) same = same && stored[i] == wanted[i];
  // Written only when a byte differs, which spares the variable store a write each time Setup
  // opens on an unchanged drive.
  if (!same) rt->SetVariable(kDiskwardVariable, &setup, attributes, kDiskwardSize, wanted);
  // PrepareDrives passes FALSE because it runs before Setup is shown. The handlers pass TRUE: an
  // open form works on the browser's copy and would not notice the variable changing beneath it.
  if (!browser) return;
  for (UINTN i = 0; i < kDiskwardSize; ++i) {
    SetBrowserPendingByte(Bs(), &kSetupVariableGuid, kDiskwardVariable, i, wanted[i]);
  }
}

// Setup is about to be shown: the drive list and the first drive's state.
VOID EFIAPI PrepareDrives(EFI_EVENT, VOID *Context) {
  auto *self = static_cast<DrivePassword *>(Context);
  DriveSecurityProtocol *drives = LocateDrives(self->SystemTable->BootServices);
  // Cleared first because the signal can come more than once; a selection from an earlier round
  // must not survive when no drive qualifies now.
  self->HasSelection = FALSE;
  for (UINTN i = 0; drives != nullptr && i < kMaxListedDrives; ++i) {
    DriveSecurityInfo info;
    // The first index that fails ends the search, so drives are taken to be numbered without gaps.
    // Drives without the feature are passed over: if drive 0 lacks it and drive 1 has it, Selected
    // becomes 1.
    if (drives->GetDriveInfo(drives, i, &info) != EFI_SUCCESS) break;
    if ((info.State & kDriveSecuritySupported) != 0) {
      self->Selected = i;
      self->HasSelection = TRUE;
      break;
    }
  }
  // Runs even without a drive, so that the variable is then set to zeros and does not keep the
  // state of a drive seen before.
  ShowSelectedDrive(FALSE);
  // The result is dropped on purpose of the flow: on an error the form stays as it was, and Setup
  // opens all the same.
  if (drives != nullptr) ShowDriveList(self->SystemTable->BootServices, drives);
}

const CHAR16 *Title(EFI_QUESTION_ID question) {
  switch (question) {
    case question_id::kSetDiskwardMasterPassword: return u"Set Diskward Master Password";
    case question_id::kChangeDiskwardMasterPassword: return u"Change Diskward Master Password";
    case question_id::kEnableDiskward: return u"Enable Diskward";
    case question_id::kChangeDiskwardUserPassword: return u"Change Diskward User Password";
    default: return u"Disable Diskward";
  }
}

// Why the drive takes no password command now, or null.
const CHAR16 *StateRefusal(const DriveSecurityInfo &info) {
  // The order decides which reason is named when several hold: a drive both locked and out of
  // tries is reported as locked.
  if ((info.State & kDriveSecurityFrozen) != 0) return u"The drive is frozen: its security state cannot be changed.";
  if ((info.State & kDriveSecurityLocked) != 0) return u"The drive is locked: its security state cannot be changed.";
  if ((info.State & kDriveSecurityTriesExpired) != 0) return u"Too many wrong passwords were entered for this drive.";
  return nullptr;
}

// What the drive's answer means, in words.
VOID Report(EFI_QUESTION_ID question, EFI_STATUS status, DriveSecurityProtocol *drives) {
  const CHAR16 *title = Title(question);
  BOOLEAN master =
      question == question_id::kSetDiskwardMasterPassword || question == question_id::kChangeDiskwardMasterPassword;
  switch (status) {
    case EFI_SUCCESS:
      switch (question) {
        case question_id::kSetDiskwardMasterPassword:
          Show(title, u"The Diskward Master password was set.", u"Diskward is not enabled by it.");
          break;
        case question_id::kChangeDiskwardMasterPassword:
          Show(title, u"The Diskward Master password was changed.");
          break;
        case question_id::kEnableDiskward: Show(title, u"Diskward is enabled on this drive."); break;
        case question_id::kChangeDiskwardUserPassword: Show(title, u"The Diskward User password was changed."); break;
        default: Show(title, u"Diskward is disabled on this drive."); break;
      }
      return;
    case EFI_ACCESS_DENIED: {
      DriveSecurityInfo info;
      ZeroBytes(&info, sizeof(info));
      // Asked anew, because the info RunAction read came before the failed attempt and still holds
      // the old count. The structure is zeroed beforehand, so if the query leaves it untouched the
      // message says that no tries are left.
      drives->GetDriveInfo(drives, gDrivePassword->Selected, &info);
      LineText tries;
      if (info.TriesLeft == 0) {
        tries.Add(u"No tries are left. ").Add(kCyclePower);
      } else {
        // With TriesLeft 1 this reads "The drive takes 1 more wrong password until it is power
        // cycled."; with 3 the noun becomes plural.
        tries.Add(u"The drive takes ").AddNumber(info.TriesLeft);
        tries.Add(info.TriesLeft == 1 ? u" more wrong password" : u" more wrong passwords");
        tries.Add(u" until it is power cycled.");
      }
      const CHAR16 *wrong = question == question_id::kDisableDiskward
                                ? u"The password is neither the drive's User nor its Master password."
                            : master ? u"The current password is not the drive's Master password."
                                     : u"The current password is not the drive's User password.";
      Show(title, wrong, tries.Text, kNothingChanged);
      return;
    }
    case EFI_SECURITY_VIOLATION:
      Show(title, u"Too many wrong passwords were entered for this drive.", kCyclePower, kNothingChanged);
      return;
    case EFI_WRITE_PROTECTED:
      Show(title, u"The drive's security state cannot be changed now.", kCyclePower, kNothingChanged);
      return;
    default: {
      LineText line;
      line.Add(u"The drive refused the change (status ").AddHex(status).Add(u").");
      Show(title, line.Text, kNothingChanged);
      return;
    }
  }
}

DrivePasswordEntry Ask(const CHAR16 *title, const CHAR16 *prompt, UINT8 *out) {
  const CHAR16 *lines[] = {prompt};
  return ReadDrivePassword(Bs(), title, lines, 1, out);
}

// Password buffers of one action: wiped and freed on every path.
struct ActionPasswords {
  UINT8 Current[kDrivePasswordSize];
  UINT8 New[kDrivePasswordSize];
  UINT8 Confirmation[kDrivePasswordSize];
};

// Works in a fixed order: checks on the drive's state, the passwords, the drive command, the wipe,
// then the refresh of the forms and the report. A refusal on state comes before any password is
// asked for.
VOID RunAction(EFI_QUESTION_ID question) {
  const CHAR16 *title = Title(question);
  DriveSecurityProtocol *drives = nullptr;
  DriveSecurityInfo info;
  if (!SelectedInfo(&drives, &info)) {
    Show(title, u"No drive with the drive password feature is selected.", kNothingChanged);
    return;
  }
  const CHAR16 *refusal = StateRefusal(info);
  if (refusal != nullptr) {
    Show(title, refusal, kCyclePower, kNothingChanged);
    return;
  }
  BOOLEAN enabled = (info.State & kDriveSecurityEnabled) != 0;
  BOOLEAN masterSet = (info.State & kDriveMasterPasswordSet) != 0;
  BOOLEAN master =
      question == question_id::kSetDiskwardMasterPassword || question == question_id::kChangeDiskwardMasterPassword;
  // By now the drive is known to be neither frozen, locked nor out of tries. What remains is
  // whether this action fits it. Setting a Master password where one exists is let through, but
  // then asks for the current one.
  if ((question == question_id::kChangeDiskwardUserPassword || question == question_id::kDisableDiskward) && !enabled) {
    Show(title, u"Diskward is not enabled on this drive.", kNothingChanged);
    return;
  }
  if (question == question_id::kEnableDiskward && enabled) {
    Show(title, u"Diskward is enabled on this drive already.", kNothingChanged);
    return;
  }
  if (question == question_id::kChangeDiskwardMasterPassword && !masterSet) {
    Show(title, u"No Diskward Master password is set on this drive.", kNothingChanged);
    return;
  }
  // Disabling always needs a password. A Master action needs the current one if a Master password
  // is set, a User action if Diskward is enabled. Enabling therefore never asks, since an enabled
  // drive was turned away above, and changing the User password always does.
  BOOLEAN needCurrent = question == question_id::kDisableDiskward || (master ? masterSet : enabled);
  // From a successful allocation down to FreePool there is no return, which is what guarantees the
  // wipe. A new exit in between would have to wipe and free the buffers itself.
  auto *pw = static_cast<ActionPasswords *>(AllocateZeroed(Bs(), sizeof(ActionPasswords)));
  if (pw == nullptr) {
    Show(title, u"Not enough memory to ask for the password.", kNothingChanged);
    return;
  }
  const CHAR16 *currentPrompt = question == question_id::kDisableDiskward
                                    ? u"Enter the Diskward User or Master Password"
                                : master ? u"Enter the current Diskward Master Password"
                                         : u"Enter the current Diskward User Password";
  // Starts as Read when no current password is needed, so the steps below go on as if it had been
  // entered.
  DrivePasswordEntry entry = needCurrent ? Ask(title, currentPrompt, pw->Current) : DrivePasswordEntry::Read;
  // Placeholder that is not reported: Report runs only while entry is still Read, and both such
  // paths replace this value with the drive's answer.
  EFI_STATUS status = EFI_ABORTED;
  if (entry == DrivePasswordEntry::Read && question == question_id::kDisableDiskward) {
    status = drives->DisablePassword(drives, gDrivePassword->Selected, pw->Current);
  } else if (entry == DrivePasswordEntry::Read) {
    entry = Ask(title, master ? u"Enter the new Diskward Master Password" : u"Enter the new Diskward User Password",
                pw->New);
    if (entry == DrivePasswordEntry::Read) {
      entry =
          Ask(title, master ? u"Confirm the new Diskward Master Password" : u"Confirm the new Diskward User Password",
              pw->Confirmation);
    }
    // Compares the whole fixed-size buffers, not just the typed characters. A difference is turned
    // into Refused, so the command is skipped but the wipe below still happens.
    if (entry == DrivePasswordEntry::Read && !ConstantTimeEqual(pw->New, pw->Confirmation, kDrivePasswordSize)) {
      Show(title, u"The new password and its confirmation differ.", kNothingChanged);
      entry = DrivePasswordEntry::Refused;
    }
    if (entry == DrivePasswordEntry::Read) {
      // The drive gets null for the current password when none was asked for, and not the zeroed
      // buffer, which would look like an entry.
      status = drives->SetPassword(drives, gDrivePassword->Selected, master ? kDriveMasterPassword : kDriveUserPassword,
                                   needCurrent ? pw->Current : nullptr, pw->New);
    }
  }
  // Must come before FreePool, after which the memory belongs to the pool again and may no longer
  // be touched.
  SecureZero(pw, sizeof(ActionPasswords));
  Bs()->FreePool(pw);
  // Cancelled and refused entries end here in silence; the drive got no command, so there is no
  // new state to show.
  if (entry != DrivePasswordEntry::Read) return;
  // The forms follow the drive before the message waits for its key.
  ShowSelectedDrive(TRUE);
  Report(question, status, drives);
}

BOOLEAN IsAction(EFI_QUESTION_ID question) {
  for (EFI_QUESTION_ID q : kActionQuestions) {
    if (q == question) return TRUE;
  }
  return FALSE;
}

}  // namespace

EFI_STATUS EFIAPI DrivePasswordActionHandler(HandlerArgs *Args) {
  if (Args == nullptr || gDrivePassword == nullptr || !IsAction(Args->QuestionId)) return EFI_INVALID_PARAMETER;
  // The browser calls back for other actions too, such as retrieving a value; they are accepted
  // without effect, so the dialogs open only when the user picks the entry.
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
  RunAction(Args->QuestionId);
  // Success even when the action was refused or cancelled, as RunAction has already told the user
  // the outcome.
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DriveSelectHandler(HandlerArgs *Args) {
  // Accepts 0x2040 to 0x204F, the 16 questions registered for this handler; 0x2050 is already
  // outside.
  if (Args == nullptr || gDrivePassword == nullptr || Args->QuestionId < kFirstDriveQuestion ||
      Args->QuestionId >= kFirstDriveQuestion + kMaxListedDrives) {
    return EFI_INVALID_PARAMETER;
  }
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
  DriveSecurityProtocol *drives = nullptr;
  UINTN index = 0;
  DriveSecurityInfo info;
  if (!ListedDrive(Bs(), kFirstDriveQuestion, Args->QuestionId, &drives, &index, &info)) {
    return EFI_NOT_FOUND;  // the list no longer fits the drives: stay on it
  }
  // Both fields must be set before ShowSelectedDrive, which finds the drive through them. When
  // ListedDrive fails, the previous selection stays in force.
  gDrivePassword->Selected = index;
  gDrivePassword->HasSelection = TRUE;
  ShowSelectedDrive(TRUE);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AutomaticDiskwardHandler(HandlerArgs *Args) {
  if (Args == nullptr || gDrivePassword == nullptr ||
      (Args->QuestionId != question_id::kAutomaticDiskward &&
       Args->QuestionId != question_id::kAutomaticDiskwardContinue)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
  // "Continue" counts as turning on whatever its value. The box itself counts only with a value
  // present and non-zero, so clearing it passes without a message.
  BOOLEAN turningOn =
      Args->QuestionId == question_id::kAutomaticDiskwardContinue || (Args->Value != nullptr && Args->Value->b != 0);
  if (!turningOn) return EFI_SUCCESS;
  Show(u"Automatic Diskward", u"Automatic Diskward is not offered on this platform:",
       u"the BIOS would have to keep the drive's User password. Use Enable Diskward instead.", kNothingChanged);
  return EFI_ABORTED;  // the browser keeps the value it had
}

// Sets up in an order that can be undone: allocation, event, handlers, and last the global
// pointer. A failure at any step returns with gDrivePassword unchanged.
EFI_STATUS InstallDrivePassword(EFI_SYSTEM_TABLE *SystemTable) {
  CallbackRegistryProtocol *registry = nullptr;
  EFI_STATUS status = LocateQuestionRegistry(SystemTable, &registry);
  if (EFI_ERROR(status)) return status;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  auto *self = static_cast<DrivePassword *>(AllocateZeroed(bs, sizeof(DrivePassword)));
  if (self == nullptr) return EFI_OUT_OF_RESOURCES;
  self->SystemTable = SystemTable;
  status = NotifyOnSetupInfoReady(bs, PrepareDrives, self, &self->ReadyEvent, &self->ReadyRegistration);
  if (EFI_ERROR(status)) {
    bs->FreePool(self);
    return status;
  }
  const QuestionHandlerSet handlers[] = {
      QuestionList(kActionQuestions, DrivePasswordActionHandler),
      QuestionRange(kFirstDriveQuestion, kMaxListedDrives, DriveSelectHandler),
      QuestionRange(question_id::kAutomaticDiskward, 1, AutomaticDiskwardHandler),
      QuestionRange(question_id::kAutomaticDiskwardContinue, 1, AutomaticDiskwardHandler),
  };
  status = RegisterQuestionHandlers(registry, handlers);
  if (EFI_ERROR(status)) {
    // The event goes before the memory, because its notification receives self as context and must
    // not fire on freed pool.
    bs->CloseEvent(self->ReadyEvent);
    bs->FreePool(self);
    return status;
  }
  gDrivePassword = self;
  return EFI_SUCCESS;
}

}  // namespace platform
