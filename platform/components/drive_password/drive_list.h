// The drive list of Security > Hard Drive Utilities > Diskward ("Select a
// Drive", form 0x8): the platform puts it between the form's labels 0x000A
// and 0xFFFF, through the HII database, as firmware updates a form at run
// time. Each drive with the drive password feature becomes a reference to
// "Diskward Security Options" (form 0x9) with the callback flag, question
// kFirstDriveQuestion + its index, so that choosing it tells the platform
// which drive the options are for; a drive without the feature becomes a
// text line that says so. Their prompts are new strings of the Security
// package list, the same text in every language it carries. What stood
// between the labels before is replaced. The inserter is shared with the
// Secure Erase list of form 0xA (platform/components/secure_erase/).
#pragma once

#include "platform/components/support/line_text.h"
#include "uefi/hii/ifr.h"
#include "uefi/platform/drive_security_protocol.h"
#include "uefi/system_table.h"

namespace platform {

constexpr EFI_QUESTION_ID kFirstDriveQuestion = 0x2040;
constexpr UINTN kMaxListedDrives = 16;
constexpr EFI_FORM_ID kDriveOptionsForm = 0x9;
constexpr UINT16 kDriveListLabel = 0x000A;

constexpr EFI_GUID kSecurityFormsetGuid = {
    0xd6e5d4dd, 0x1537, 0x4680, {0xb8, 0x04, 0x67, 0x6f, 0xb7, 0xe3, 0x6d, 0xb5}};

// "Drive <n>: <model>" of drive Index (0 first), as the list and the
// platform's prompts name it.
VOID AddDriveName(LineText *Line, UINTN Index, const DriveSecurityInfo &Info);

// The machine's DriveSecurityProtocol; null without one.
DriveSecurityProtocol *LocateDrives(EFI_BOOT_SERVICES *BootServices);

// The drive that a list's entry Question stands for (the list's entries
// start at FirstQuestion), when it is still there with the drive security
// feature: TRUE with *Drives, *Index and *Info filled. FALSE when the list no
// longer fits the machine's drives.
BOOLEAN ListedDrive(EFI_BOOT_SERVICES *BootServices, EFI_QUESTION_ID FirstQuestion, EFI_QUESTION_ID Question,
                    DriveSecurityProtocol **Drives, UINTN *Index, DriveSecurityInfo *Info);

// How one drive list of the Security formset is made: where it goes and
// what its entries are.
struct DriveListLayout {
  UINT16 Label;                   // after this label, up to the next one
  EFI_QUESTION_ID FirstQuestion;  // drive i's entry is question FirstQuestion + i, with the callback flag
  EFI_FORM_ID TargetForm;         // entries are references to this form; 0: actions
  const CHAR16 *EntryHelp;        // help of a drive's entry
  const CHAR16 *NoFeatureSuffix;  // after the name of a drive without the feature (a text line)
  const CHAR16 *NoFeatureHelp;    // help of that line, and of NoDriveLine
  const CHAR16 *NoDriveLine;      // the one text line when no drive is listed; null: nothing
};

// Puts the list Layout describes of the drives of Drives (at most
// kMaxListedDrives; null: none) between its labels in the Security
// formset, in place of what stood there. EFI_NOT_FOUND without the
// formset, its labels or the HII protocols; EFI_OUT_OF_RESOURCES without
// memory; the database's status when it refuses the update. On an error
// the form is left as it was.
EFI_STATUS InsertDriveList(EFI_BOOT_SERVICES *BootServices, DriveSecurityProtocol *Drives,
                           const DriveListLayout &Layout);

// Lists the drives of Drives (at most kMaxListedDrives) in form 0x8 of the
// Security formset (InsertDriveList). EFI_NOT_FOUND without the formset, its labels or the
// HII protocols; EFI_OUT_OF_RESOURCES without memory; the database's
// status when it refuses the update. On an error the form is left as it was.
EFI_STATUS ShowDriveList(EFI_BOOT_SERVICES *BootServices, DriveSecurityProtocol *Drives);

}  // namespace platform
