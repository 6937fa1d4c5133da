// The handlers carry no context: they reach the services through the one
// pointer InstallReplicatedSetup sets (each install, each boot on the host,
// replaces it).
#include "platform/components/replicated_setup/replicated_setup.h"

#include "content/question_ids.h"
#include "platform/components/crypto/sha256.h"
#include "platform/components/replicated_setup/backup_file.h"
#include "platform/components/replicated_setup/machine_identity.h"
#include "platform/components/replicated_setup/removable_volume.h"
#include "platform/components/replicated_setup/setting_set.h"
#include "platform/components/support/line_text.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/popup.h"
#include "platform/components/support/question_registry.h"
#include "uefi/platform/password_dialog_protocol.h"
#include "uefi/platform/password_service_protocol.h"

namespace platform {
namespace {

constexpr CHAR16 kBackupTitle[] = u"Backup current settings to USB device";
constexpr CHAR16 kRestoreTitle[] = u"Restore current settings from USB device";
constexpr CHAR16 kNoVolume[] = u"No USB storage device was found.";
constexpr CHAR16 kInsertVolume[] = u"Insert a USB storage device and try again.";
constexpr CHAR16 kNothingChanged[] = u"Nothing was changed.";
constexpr UINT16 kPasswordMaxLength = 32;

// The two service tables the handlers need, held in a pool block that InstallReplicatedSetup
// allocates.
struct ReplicatedSetup {
  EFI_BOOT_SERVICES *BootServices;
  EFI_RUNTIME_SERVICES *RuntimeServices;
};

// Null until an installation has fully succeeded. Both handlers test it before they go on, so Show
// and the other functions below use it without a test.
ReplicatedSetup *gReplicatedSetup = nullptr;

BOOLEAN IsOurs(const HandlerArgs *args, EFI_QUESTION_ID question) {
  return args != nullptr && args->QuestionId == question ? TRUE : FALSE;
}

// A line left out is null, and the fourth element is null in any case, so the list has an end
// whatever is passed.
VOID Show(const CHAR16 *title, const CHAR16 *a, const CHAR16 *b = nullptr, const CHAR16 *c = nullptr) {
  const CHAR16 *lines[] = {a, b, c, nullptr};
  ShowMessage(gReplicatedSetup->BootServices, title, lines);
}

// "<what> (status 0x...)" for a failure the user cannot do much about but
// report.
LineText WithStatus(const CHAR16 *what, EFI_STATUS status) {
  LineText line;
  line.Add(what).Add(u" (status ").AddHex(status).Add(u")");
  return line;
}

// Gives a sentence for the failures a user can act on and null for the rest; Backup then falls
// back to the text with the status code.
const CHAR16 *WriteFailureReason(EFI_STATUS status) {
  if (status == EFI_WRITE_PROTECTED) return u"The USB storage device is write-protected.";
  if (status == EFI_VOLUME_FULL) return u"The USB storage device is full.";
  if (status == EFI_NO_MEDIA || status == EFI_MEDIA_CHANGED) return u"The USB storage device was removed.";
  return nullptr;
}

// Collects the settings, builds the whole file in memory and only then touches the volume. Each
// outcome is shown in a pop-up, so EFI_SUCCESS is returned after failures too: it says that the
// selection was handled, not that a backup exists.
EFI_STATUS Backup() {
  ReplicatedSetup *self = gReplicatedSetup;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *volume = nullptr;
  if (EFI_ERROR(FindRemovableVolume(self->BootServices, &volume))) {
    Show(kBackupTitle, kNoVolume, kInsertVolume);
    return EFI_SUCCESS;
  }
  // Needs no zeroing here: ReadSettingSet clears it first and leaves no records to free when it
  // fails.
  SettingSet set;
  EFI_STATUS status = ReadSettingSet(self->BootServices, self->RuntimeServices, &set);
  if (EFI_ERROR(status)) {
    LineText line = WithStatus(u"The settings could not be read", status);
    Show(kBackupTitle, line.Text);
    return EFI_SUCCESS;
  }
  MachineIdentity identity;
  ReadMachineIdentity(self->BootServices, &identity);
  BackupVariable *variables = SettingSetAsBackup(set);
  UINTN count = set.Settings + set.CustomCopies;
  // WriteBackupFile takes only the exact size, so it is added up beforehand. Header and digest
  // make 168 + 32 = 200 bytes; a variable with a name of 5 characters and 100 data bytes adds 32 +
  // 10 + 100 = 142, which gives a file of 342 bytes.
  UINTN size = kBackupHeaderSize + kBackupDigestSize;
  for (UINTN i = 0; variables != nullptr && i < count; ++i) {
    UINTN chars = 0;
    while (variables[i].Name[chars] != 0) ++chars;
    size += BackupEntrySize(chars, variables[i].Size);
  }
  UINT8 *file = variables != nullptr ? static_cast<UINT8 *>(AllocateZeroed(self->BootServices, size)) : nullptr;
  // A failed allocation of either the records or the file arrives here as a null file, so it takes
  // the same clean-up and message path as a failed write.
  status = file == nullptr ? EFI_OUT_OF_RESOURCES : WriteBackupFile(identity, variables, count, file, size);
  if (!EFI_ERROR(status)) status = WriteVolumeFile(volume, kBackupFileName, file, size);
  FreeIfSet(self->BootServices, file);
  // The records only point at names and data owned by set, so set is still whole after this.
  FreeIfSet(self->BootServices, variables);

  if (EFI_ERROR(status)) {
    const CHAR16 *reason = WriteFailureReason(status);
    LineText line = WithStatus(u"The backup could not be written", status);
    Show(kBackupTitle, reason != nullptr ? reason : line.Text, u"The backup on the device may be incomplete.");
  } else {
    // The text is built before FreeSettingSet, which sets both counts to zero.
    LineText saved;
    saved.AddNumber(set.Settings).Add(u" settings and ").AddNumber(set.CustomCopies);
    saved.Add(u" custom defaults were saved to SETUPBAK.BIN.");
    Show(kBackupTitle, saved.Text, u"Changes not saved yet are not part of the backup.");
  }
  FreeSettingSet(&set);
  return EFI_SUCCESS;
}

// TRUE when no Administrator password is set or the one typed is it.
// A wrong entry says so; Esc says nothing.
BOOLEAN AdministratorAgrees() {
  ReplicatedSetup *self = gReplicatedSetup;
  VOID *p = nullptr;
  if (EFI_ERROR(self->BootServices->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr, &p)) || p == nullptr) {
    return TRUE;  // a platform without passwords
  }
  auto *service = static_cast<PasswordServiceProtocol *>(p);
  PasswordInfo info;
  ZeroBytes(&info, sizeof(info));
  UINTN infoSize = sizeof(info);
  UINT64 installed = 0;
  EFI_STATUS status = service->GetPasswordInfo(u"AdminPW", nullptr, &infoSize, &info, &installed);
  // No password variable, or a count other than 1, means there is nothing to ask for. Any other
  // error refuses the restore below, so that an unreadable state is not taken for "no password".
  if (status == EFI_NOT_FOUND || (status == EFI_SUCCESS && installed != 1)) return TRUE;
  if (EFI_ERROR(status)) {
    Show(kRestoreTitle, u"The password state could not be read.", kNothingChanged);
    return FALSE;
  }
  VOID *d = nullptr;
  // A password is known to be set from here on, so a missing dialog refuses; only a missing
  // password service lets the restore go on.
  if (EFI_ERROR(self->BootServices->LocateProtocol(&kPasswordDialogProtocolGuid, nullptr, &d)) || d == nullptr) {
    Show(kRestoreTitle, u"The password cannot be asked for.", kNothingChanged);
    return FALSE;
  }
  auto *dialog = static_cast<PasswordDialogProtocol *>(d);
  CHAR16 *prompt[] = {const_cast<CHAR16 *>(u"Enter BIOS Administrator Password")};
  UINT16 length = 0;
  CHAR16 *text = nullptr;
  status = dialog->ReadPassword(u"BIOS Administrator Password", 1, prompt, 1, kPasswordMaxLength, &length, &text);
  BOOLEAN agreed = FALSE;
  if (!EFI_ERROR(status) && text != nullptr) {
    // The length is in characters and is turned into bytes: 8 typed characters are passed as 16.
    agreed = service->CheckPassword(info.PasswordHandle, 1, nullptr, text, static_cast<UINTN>(length) * sizeof(CHAR16));
  }
  if (text != nullptr) {
    // Freeing pool memory does not clear it, so the typed password is overwritten first, whether
    // or not it was right.
    SecureZero(text, static_cast<UINTN>(length) * sizeof(CHAR16));
    self->BootServices->FreePool(text);
  }
  SecureZero(&info, sizeof(info));
  // EFI_ABORTED is the user leaving the dialog and needs no message. Other dialog failures leave
  // agreed FALSE and end in the pop-up below.
  if (status == EFI_ABORTED) return FALSE;
  if (!agreed) Show(kRestoreTitle, u"Invalid Password", kNothingChanged);
  return agreed;
}

// Shows why File cannot be restored; TRUE when it can.
BOOLEAN FileIsUsable(const UINT8 *file, UINTN size) {
  MachineIdentity identity;
  ReadMachineIdentity(gReplicatedSetup->BootServices, &identity);
  UINT32 version = 0;
  switch (CheckBackupFile(file, size, identity, &version)) {
    case BackupVerdict::Valid: return TRUE;
    case BackupVerdict::NotABackup:
      Show(kRestoreTitle, u"SETUPBAK.BIN on the USB storage device is not a settings backup.", kNothingChanged);
      return FALSE;
    case BackupVerdict::OtherVersion: {
      LineText line;
      line.Add(u"The backup is of format version ").AddNumber(version).Add(u"; this BIOS reads version ");
      line.AddNumber(kBackupFormatVersion).Add(u".");
      Show(kRestoreTitle, line.Text, kNothingChanged);
      return FALSE;
    }
    case BackupVerdict::Damaged:
      Show(kRestoreTitle, u"The backup file is damaged: its sizes or checksum do not hold.", kNothingChanged);
      return FALSE;
    case BackupVerdict::Foreign: {
      MachineIdentity stored;
      // The identity may be read here because a Foreign file is otherwise sound. Each text is
      // passed with its field size of 64 bytes.
      ReadBackupIdentity(file, &stored);
      LineText line;
      line.Add(u"The backup was made on another model: ").AddAscii(stored.Manufacturer, kBackupIdentityTextSize);
      line.Add(u" ").AddAscii(stored.ProductName, kBackupIdentityTextSize).Add(u".");
      Show(kRestoreTitle, line.Text, kNothingChanged);
      return FALSE;
    }
  }
  // Reached only for a value outside the enumeration; it counts as not usable.
  return FALSE;
}

// Turns the first mismatch between file and settings into a pop-up that names the variable; TRUE
// means that there is none. The file must already have passed FileIsUsable, since its entries are
// walked here.
BOOLEAN FitsSettings(const UINT8 *file, UINTN size, const SettingSet &set) {
  // One element more than the size passed on: a name of 128 characters puts its NUL at index 128.
  CHAR16 name[kBackupMaxNameChars + 1];
  RestoreMismatch mismatch = MatchBackupToSettings(file, size, set, name, kBackupMaxNameChars);
  if (mismatch == RestoreMismatch::None) return TRUE;
  LineText line;
  line.Add(u"The backup does not fit this machine's settings: ").Add(name);
  switch (mismatch) {
    case RestoreMismatch::Unknown: line.Add(u" is no setting here."); break;
    case RestoreMismatch::Different: line.Add(u" differs in size or attributes."); break;
    case RestoreMismatch::Missing: line.Add(u" is missing from the backup."); break;
    // Repeated is the one mismatch left for this branch, as None has returned above.
    default: line.Add(u" is in it twice."); break;
  }
  Show(kRestoreTitle, line.Text, kNothingChanged);
  return FALSE;
}

// Runs its checks from the file outwards: is it readable, is it a backup for this model, does it
// match the settings, does the user agree. The variables are written only after all of them pass.
// As in Backup, failures are shown and EFI_SUCCESS is returned.
EFI_STATUS Restore() {
  ReplicatedSetup *self = gReplicatedSetup;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *volume = nullptr;
  if (EFI_ERROR(FindRemovableVolume(self->BootServices, &volume))) {
    Show(kRestoreTitle, kNoVolume, kInsertVolume);
    return EFI_SUCCESS;
  }
  UINT8 *file = nullptr;
  UINTN size = 0;
  EFI_STATUS status = ReadVolumeFile(self->BootServices, volume, kBackupFileName, kBackupMaxFileSize, &file, &size);
  if (status == EFI_NOT_FOUND) {
    Show(kRestoreTitle, u"The USB storage device holds no settings backup (SETUPBAK.BIN).", kNothingChanged);
    return EFI_SUCCESS;
  }
  if (status == EFI_BAD_BUFFER_SIZE) {
    Show(kRestoreTitle, u"SETUPBAK.BIN on the USB storage device is too large to be a settings backup.",
         kNothingChanged);
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(status)) {
    LineText line = WithStatus(u"The backup could not be read", status);
    Show(kRestoreTitle, line.Text, kNothingChanged);
    return EFI_SUCCESS;
  }
  SettingSet set;
  // Zeroed because a refused file skips ReadSettingSet. FreeSettingSet below then sees a null
  // BootServices and does nothing.
  ZeroBytes(&set, sizeof(set));
  BOOLEAN apply = FileIsUsable(file, size);
  if (apply) {
    status = ReadSettingSet(self->BootServices, self->RuntimeServices, &set);
    if (EFI_ERROR(status)) {
      LineText line = WithStatus(u"The settings could not be read", status);
      Show(kRestoreTitle, line.Text, kNothingChanged);
      apply = FALSE;
    }
  }
  // From here apply carries the result of all earlier checks, and the short circuit keeps set from
  // being compared when it was never read.
  apply = apply && FitsSettings(file, size, set);
  if (apply) {
    const CHAR16 *question[] = {u"Replace all settings and custom defaults with the backup?",
                                u"Changes not saved yet are lost; the system restarts.", nullptr};
    // The password is asked for only after a Yes, so answering No never opens the dialog.
    apply = AskYesNo(self->BootServices, kRestoreTitle, question) && AdministratorAgrees();
  }
  if (apply) {
    // The set read above also serves as the old state that is put back when a write fails, so it
    // must be the one read before any change.
    status = ApplyBackupToSettings(self->BootServices, self->RuntimeServices, file, size, set);
    if (EFI_ERROR(status)) {
      LineText line = WithStatus(u"The settings could not be written", status);
      Show(kRestoreTitle, line.Text, kNothingChanged);
      apply = FALSE;
    }
  }
  // File and set stay allocated until here because applying the backup reads entries directly from
  // both.
  FreeSettingSet(&set);
  self->BootServices->FreePool(file);
  // The reset comes last since it does not return on success. It happens only when the whole set
  // was written; a refusal or failure leaves the system running.
  if (apply) self->RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI BackupSettingsHandler(HandlerArgs *Args) {
  // IsOurs also turns away null arguments, so it has to come before Args->Action is read.
  if (!IsOurs(Args, question_id::kBackupSettings) || gReplicatedSetup == nullptr) return EFI_INVALID_PARAMETER;
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
  return Backup();
}

// Same checks as BackupSettingsHandler. When the restore succeeds, control does not come back from
// Restore, as the machine resets inside it.
EFI_STATUS EFIAPI RestoreSettingsHandler(HandlerArgs *Args) {
  if (!IsOurs(Args, question_id::kRestoreSettings) || gReplicatedSetup == nullptr) return EFI_INVALID_PARAMETER;
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
  return Restore();
}

// Finds the registry, fills the context and registers both handlers. SystemTable is first used by
// LocateQuestionRegistry, and its services are read only after that has succeeded.
EFI_STATUS InstallReplicatedSetup(EFI_SYSTEM_TABLE *SystemTable) {
  CallbackRegistryProtocol *registry = nullptr;
  EFI_STATUS status = LocateQuestionRegistry(SystemTable, &registry);
  if (EFI_ERROR(status)) return status;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  auto *self = static_cast<ReplicatedSetup *>(AllocateZeroed(bs, sizeof(ReplicatedSetup)));
  if (self == nullptr) return EFI_OUT_OF_RESOURCES;
  self->BootServices = bs;
  self->RuntimeServices = SystemTable->RuntimeServices;
  const QuestionHandlerSet handlers[] = {QuestionRange(question_id::kBackupSettings, 1, BackupSettingsHandler),
                                         QuestionRange(question_id::kRestoreSettings, 1, RestoreSettingsHandler)};
  status = RegisterQuestionHandlers(registry, handlers);
  if (EFI_ERROR(status)) {
    // No handler was registered and the global pointer was not yet set, so nothing else refers to
    // this block.
    bs->FreePool(self);
    return status;
  }
  // Set last, so that a failed installation does not replace the pointer of an earlier one.
  gReplicatedSetup = self;
  return EFI_SUCCESS;
}

}  // namespace platform
