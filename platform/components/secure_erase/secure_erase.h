// Security > Hard Drive Utilities > Secure Erase ("Select a Drive", form
// 0xA): the platform lists the machine's drives between the form's labels
// 0x0001 and 0x0002 (drive_password/drive_list.h's inserter) at each
// installation of SetupInfoReadyProtocol, over DriveSecurityProtocol.
//
// A drive with the drive security feature becomes an action, question
// kFirstEraseQuestion + its index, with the callback flag; a drive without
// it a text line that says so. Without DriveSecurityProtocol (real
// firmware, whose disks have no drive security) or without any drive, the
// list is one text line, "No drive supports Secure Erase.", so the form is
// never empty.
//
// Choosing a drive (CHANGING) refuses a frozen or locked drive, or one out
// of tries, in words. Otherwise it warns that all data on the drive will be
// erased and asks Yes/No ("No" first); "No" changes nothing. A drive with
// Diskward enabled is erased with its User or Master password, read in the
// masked password dialog (wiped after use); a wrong one uses one of the
// drive's own tries and the pop-up says how many are left. A drive without a
// User password is given the platform's temporary erase password first, as the drive's
// erase command needs security enabled, then erased with it; when the erase
// fails the temporary password is taken off again. An erase leaves the
// drive's security disabled (no User password; the Master password stays).
#pragma once

#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/platform/drive_security_protocol.h"
#include "uefi/system_table.h"

namespace platform {

constexpr EFI_QUESTION_ID kFirstEraseQuestion = 0x2050;
constexpr UINT16 kEraseListLabel = 0x0001;

// Registers the handlers and arms the list at the platform's signal. Once
// per boot; a failure holds nothing and registers nothing. TemporaryPassword
// (ASCII, at most 32 characters, kept by the caller for the boot) is the User
// password set for the moment of an erase on a drive that has none: it comes
// from the platform's configuration (kDefaultSecureErasePassword), not from
// this component. EFI_INVALID_PARAMETER without one.
EFI_STATUS InstallSecureErase(EFI_SYSTEM_TABLE *SystemTable, const CHAR8 *TemporaryPassword);

// Puts the Secure Erase list of Drives (null: none) in form 0xA; statuses
// as InsertDriveList.
EFI_STATUS ShowEraseList(EFI_BOOT_SERVICES *BootServices, DriveSecurityProtocol *Drives);

// The handler as registered (tests call it directly).
EFI_STATUS EFIAPI SecureEraseHandler(HandlerArgs *Args);

}  // namespace platform
