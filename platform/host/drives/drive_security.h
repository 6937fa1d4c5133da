// The machine's storage drives with the drive security feature set, as the
// platform profile describes them: DriveSecurityProtocol
// (uefi/platform/drive_security_protocol.h) over them, installed at every
// boot.
//
// What a drive keeps on its own media, its passwords, survives resets: each
// password as a 16-byte salt and a PBKDF2-HMAC-SHA256 verifier (never the
// password), in the host's NV variable "DriveSecurity" under
// kDriveSecurityStateGuid (NV | BS), written at each change. Until the first
// change the drives' state is the profile's; a drive the
// profile describes with a password set gets a verifier no password
// matches (its password is not known here). Tries start at the profile's
// count and, like freezing and unlocking, last for one boot: each boot is a
// power cycle of the drives. A drive with a User password comes up locked;
// a frozen drive in the profile is so at every boot. The drive takes its
// password as 32 bytes and refuses every command without tries left, and
// every change while frozen or locked. A secure erase (with the User or
// the Master password, while security is enabled) removes the User password
// and adds one to the drive's count in the NV variable "DriveErasures"
// (kDriveSecurityStateGuid, one little-endian UINT32 per drive), which
// tests and setup-sim runs read to see that the drive was erased.
//
//   host::AddDrives(machine, profile.drives);   // set-up step "drives"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace host {

constexpr EFI_GUID kDriveSecurityStateGuid = {
    0x2c9d7e40, 0x51ab, 0x4f63, {0x9e, 0x18, 0x7b, 0x3a, 0xd4, 0x0c, 0x65, 0xe2}};
constexpr char16_t kDriveErasuresName[] = u"DriveErasures";
constexpr uint8_t kDriveTriesPerStart = 5;
// Rounds of a drive's verifier (the drive's own firmware does them).
constexpr uint32_t kDriveVerifierIterations = 2000;

struct DriveProfile {
  std::string model;  // at most 40 characters
  bool securitySupported = false;
  bool userPasswordSet = false;  // security enabled
  bool masterPasswordSet = false;
  bool frozen = false;
  uint8_t tries = kDriveTriesPerStart;  // wrong passwords taken at each start (1 to 5)
};

// Adds the set-up step "drives" (no step for an empty list).
void AddDrives(Machine &machine, std::vector<DriveProfile> drives);

}  // namespace host
