/*
 * Asks for the password of each locked drive in turn and hands it to the drive, before the start
 * goes on. UnlockDrives walks the drive indexes and leaves each to UnlockDrive, which reads the
 * drive's state afresh on every pass and so decides from the drive's own answer whether to ask
 * again. No state is kept between drives or calls, and the outcome reaches the user through
 * pop-ups, not through the return value.
 */
#include "platform/components/drive_password/drive_unlock.h"

#include "platform/components/crypto/sha256.h"
#include "platform/components/drive_password/drive_list.h"
#include "platform/components/drive_password/password_entry.h"
#include "platform/components/support/line_text.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/popup.h"
#include "uefi/platform/drive_security_protocol.h"

namespace platform {
namespace {

VOID Say(EFI_BOOT_SERVICES *bs, const CHAR16 *first, const CHAR16 *second, const CHAR16 *third = nullptr) {
  const CHAR16 *lines[] = {first, second, third, nullptr};
  ShowMessage(bs, kDriveUnlockTitle, lines);
}

// Entries refused before the drive is asked (empty, too long) are asked
// again, up to this many entries in all.
constexpr UINTN kMaxEntries = 8;

VOID UnlockDrive(EFI_BOOT_SERVICES *bs, DriveSecurityProtocol *drives, UINTN index) {
  LineText name;
  // Wrong passwords use up passes as well as refused entries, so at most eight dialogs appear for
  // one drive.
  for (UINTN entries = 0; entries < kMaxEntries; ++entries) {
    DriveSecurityInfo info;
    // Also the quiet way out for drives that are not locked, which UnlockDrives passes in
    // unfiltered.
    if (drives->GetDriveInfo(drives, index, &info) != EFI_SUCCESS || (info.State & kDriveSecurityLocked) == 0) return;
    name = LineText();
    AddDriveName(&name, index, info);
    LineText locked(name);
    locked.Add(u" is locked.");
    if ((info.State & kDriveSecurityTriesExpired) != 0) {
      Say(bs, locked.Text, u"Too many wrong passwords were entered: it stays locked until it is power cycled.");
      return;
    }
    const CHAR16 *prompt[] = {locked.Text, u"Enter its Diskward User or Master Password"};
    UINT8 password[kDrivePasswordSize];
    DrivePasswordEntry entry = ReadDrivePassword(bs, kDriveUnlockTitle, prompt, 2, password);
    if (entry == DrivePasswordEntry::Refused) continue;  // said why; ask again
    if (entry != DrivePasswordEntry::Read) break;
    EFI_STATUS status = drives->Unlock(drives, index, password);
    SecureZero(password, sizeof(password));
    // EFI_NOT_STARTED ends the loop like success, without a message.
    if (status == EFI_SUCCESS || status == EFI_NOT_STARTED) return;
    if (status != EFI_ACCESS_DENIED) {
      LineText line;
      line.Add(u"The drive refused to unlock (status ").AddHex(status).Add(u").");
      Say(bs, name.Text, line.Text);
      return;
    }
    // The zeroes make the count read as 0 if the query leaves info untouched; the second line is
    // then left out. When tries have run out, the next pass finds the expired flag and says so.
    ZeroBytes(&info, sizeof(info));
    drives->GetDriveInfo(drives, index, &info);
    LineText tries;
    tries.Add(u"The drive takes ").AddNumber(info.TriesLeft);
    tries.Add(info.TriesLeft == 1 ? u" more wrong password." : u" more wrong passwords.");
    Say(bs, u"Invalid Password", info.TriesLeft != 0 ? tries.Text : nullptr);
  }
  // Esc, no dialog, or every entry of this start used.
  LineText stays(name);
  stays.Add(u" stays locked.");
  Say(bs, stays.Text, u"Its Diskward settings cannot be changed until it is unlocked at a start.");
}

}  // namespace

EFI_STATUS UnlockDrives(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  DriveSecurityProtocol *drives = LocateDrives(bs);
  if (drives == nullptr) return EFI_SUCCESS;
  for (UINTN i = 0; i < kMaxListedDrives; ++i) {
    DriveSecurityInfo info;
    // The first index that fails ends the walk, so drives are expected without gaps.
    if (drives->GetDriveInfo(drives, i, &info) != EFI_SUCCESS) break;
    UnlockDrive(bs, drives, i);
  }
  return EFI_SUCCESS;
}

}  // namespace platform
