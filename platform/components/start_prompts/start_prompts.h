// The passwords a start asks for before it goes its way, as the Security
// settings say (Security > Password Policies):
//
// - the Boot Menu (F9), System Recovery (F11) and Network Boot (F12) paths
//   ask for the BIOS Administrator password when their "Prompt for Admin
//   password" box is set (VO_SecurityOptions bytes 12, 13, 14) and one is
//   set; Setup (F10) asks on entry whatever they say (AskSetupAccess).
// - a start woken from the LAN asks for the Power-On password as every
//   start does, unless "Wake on LAN Power-on Password Policy"
//   (WakeOnLanPowerOnPasswordPolicy byte 0) is "Bypass Password" (0). A
//   missing or damaged setting counts as its default: no prompt on the
//   paths, the password required on a wake.
//
// The prompts are the platform's own (password_prompts.h): masked, wiped,
// three tries at most, and the boot's tries shared with the other prompts.
#pragma once

#include "uefi/system_table.h"

namespace platform {

enum StartPath : UINT8 {
  kStartSetup = 0,
  kStartBootMenu = 1,
  kStartSystemRecovery = 2,
  kStartNetworkBoot = 3,
};

enum StartCause : UINT8 {
  kStartByPowerButton = 0,
  kStartByWakeOnLan = 1,
};

// VO_SecurityOptions: 15 bytes; the prompt boxes of F9, F11, F12.
constexpr UINTN kSecurityOptionsSize = 15;
constexpr UINTN kBootMenuPromptByte = 12;
constexpr UINTN kSystemRecoveryPromptByte = 13;
constexpr UINTN kNetworkBootPromptByte = 14;
constexpr UINT8 kWakeOnLanBypassPassword = 0;

// The decisions themselves. Options holds the VO_SecurityOptions bytes
// (null or short: the defaults).
BOOLEAN StartPathAsksAdministrator(StartPath Path, const UINT8 *Options, UINTN Size, BOOLEAN AdministratorSet);
BOOLEAN StartCauseAsksPowerOn(StartCause Cause, const UINT8 *Policy, UINTN Size);

// Before a start path opens: EFI_SUCCESS lets it open (nothing to ask, or
// the right password); EFI_ACCESS_DENIED refuses it, told in a message that
// names the path. Setup is not handled here (EFI_INVALID_PARAMETER).
EFI_STATUS AskStartPathPassword(EFI_SYSTEM_TABLE *SystemTable, StartPath Path);

// At power-on: AskPowerOnPassword, unless the policy lets a wake from the
// LAN bypass it. Its statuses: EFI_SECURITY_VIOLATION means halt.
EFI_STATUS AskPowerOnPasswordAtStart(EFI_SYSTEM_TABLE *SystemTable, StartCause Cause);

// The path's name as the platform shows it ("Boot Menu", ...).
const CHAR16 *StartPathTitle(StartPath Path);

namespace start_text {
constexpr const CHAR16 *kRefused1 = u"Entry refused: the BIOS Administrator password";
constexpr const CHAR16 *kRefused2 = u"is needed for this option.";
}  // namespace start_text

}  // namespace platform
