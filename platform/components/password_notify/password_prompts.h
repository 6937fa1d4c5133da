// The platform's own password prompts, drawn with the password dialog
// (PasswordDialogProtocol) and checked by the password service, which also
// counts the wrong tries of the boot (three at most, whoever asks).
//
// - AskSetupAccess, on entering Setup: without an Administrator password,
//   full access. With one, it is asked for: the right one gives full
//   access; Esc, three wrong tries or tries already used up give the
//   restricted Setup, which is told with a message.
// - AskAdministratorPassword, for any other gate (a start path): the
//   Administrator password asked for as on entering Setup.
// - AskPowerOnPassword, at power-on: without a Power-On password, nothing is
//   asked. With one, the Power-On or the Administrator password is asked for
//   (an Administrator password taken here also opens Setup with full
//   access). Esc counts as a try not passed; after three, the machine must
//   halt: the message is shown and EFI_SECURITY_VIOLATION returned, and the
//   caller stops until the machine is reset.
//
// Typed texts are wiped before they are freed. The texts are the
// platform's own, in English.
#pragma once

#include "uefi/system_table.h"

namespace platform {

enum SetupAccess : UINT8 { kSetupAccessUndecided = 0, kSetupAccessFull = 1, kSetupAccessRestricted = 2 };

constexpr UINTN kPasswordPromptTries = 3;

SetupAccess AskSetupAccess(EFI_SYSTEM_TABLE *SystemTable);

// Asks for the Administrator password in a box titled Title, as Setup's entry
// does (three tries at most, fewer when the boot's tries are used up; each
// wrong one told). EFI_SUCCESS for the right one, EFI_NOT_FOUND when none is
// set (nothing asked), EFI_ACCESS_DENIED after Esc or the wrong tries.
EFI_STATUS AskAdministratorPassword(EFI_SYSTEM_TABLE *SystemTable, const CHAR16 *Title);

// A message of one or two lines (Line2 may be null) in the password dialog.
VOID TellPasswordMessage(EFI_SYSTEM_TABLE *SystemTable, const CHAR16 *Title, const CHAR16 *Line1, const CHAR16 *Line2);

// EFI_SUCCESS: go on booting. EFI_SECURITY_VIOLATION: halt.
EFI_STATUS AskPowerOnPassword(EFI_SYSTEM_TABLE *SystemTable);

namespace prompt_text {
constexpr const CHAR16 *kAdminTitle = u"BIOS Administrator Password";
constexpr const CHAR16 *kAdminPrompt = u"Enter BIOS Administrator Password";
constexpr const CHAR16 *kPowerOnTitle = u"POST Power-On Password";
constexpr const CHAR16 *kPowerOnPrompt = u"Enter POST Power-On Password";
constexpr const CHAR16 *kInvalid = u"Invalid Password";
constexpr const CHAR16 *kRestricted1 = u"Setup opens with restricted access:";
constexpr const CHAR16 *kRestricted2 = u"settings that need the Administrator password cannot be changed.";
constexpr const CHAR16 *kHalted1 = u"Three wrong passwords were entered.";
constexpr const CHAR16 *kHalted2 = u"System halted. Restart the machine to try again.";
constexpr const CHAR16 *kOk = u"OK";
}  // namespace prompt_text

}  // namespace platform
