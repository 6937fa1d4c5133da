// DriveSecurityProtocol: the platform's storage drives and their security
// feature set (drive passwords), one interface for all drives of a machine.
//
// A drive with the feature has a User password, which enables its security:
// the drive then comes up locked at every power-on until it is unlocked with
// the User or the Master password. The Master password also disables
// security but does not enable it. A password is 32 bytes as the drive's
// command takes it: the typed text in 8-bit characters, zero-filled. The
// drive keeps only a verifier of each password, never the password itself.
// Wrong passwords count down the drive's tries; with none left every
// password command is refused until the drive is power cycled. A frozen
// drive refuses every change until it is power cycled; a locked one until it
// is unlocked. A secure erase needs security enabled and the User or the
// Master password, and leaves security disabled (no User password), as the
// drive's erase command does.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kDriveSecurityProtocolGuid = {
    0x7a3c51d4, 0x2e86, 0x4b9f, {0x8d, 0x05, 0x61, 0xc2, 0x9e, 0x3a, 0xb7, 0x48}};

constexpr UINTN kDrivePasswordSize = 32;
constexpr UINTN kDriveModelChars = 40;

// Which password a command names.
constexpr UINT8 kDriveUserPassword = 0;
constexpr UINT8 kDriveMasterPassword = 1;

// DriveSecurityInfo.State bits.
constexpr UINT16 kDriveSecuritySupported = 0x0001;
constexpr UINT16 kDriveSecurityEnabled = 0x0002;  // a User password is set
constexpr UINT16 kDriveSecurityLocked = 0x0004;
constexpr UINT16 kDriveSecurityFrozen = 0x0008;
constexpr UINT16 kDriveSecurityTriesExpired = 0x0010;
constexpr UINT16 kDriveMasterPasswordSet = 0x0020;  // a Master password other than none was set

#pragma pack(push, 1)
struct DriveSecurityInfo {
  CHAR16 Model[kDriveModelChars + 1];  // NUL-terminated
  UINT16 State;
  UINT8 TriesLeft;  // wrong passwords the drive still takes before it refuses all
  UINT8 Reserved;
};
#pragma pack(pop)
static_assert(sizeof(DriveSecurityInfo) == 86);

struct DriveSecurityProtocol {
  // Slot 0. Fills Info for drive Index (0 first). EFI_NOT_FOUND past the
  // last drive; EFI_INVALID_PARAMETER for a null argument.
  EFI_STATUS(EFIAPI *GetDriveInfo)(DriveSecurityProtocol *This, UINTN Index, DriveSecurityInfo *Info);
  // Slot 1. Sets the User or Master password (Which) to NewPassword. When
  // that password is set already, OldPassword must be it (null otherwise).
  // A User password enables security. EFI_UNSUPPORTED: the drive has no
  // security feature; EFI_WRITE_PROTECTED: frozen or locked;
  // EFI_SECURITY_VIOLATION: no tries left; EFI_ACCESS_DENIED: OldPassword is
  // wrong (one try used).
  EFI_STATUS(EFIAPI *SetPassword)(DriveSecurityProtocol *This, UINTN Index, UINT8 Which,
                                  const UINT8 *OldPassword, const UINT8 *NewPassword);
  // Slot 2. Disables security (removes the User password) when Password is
  // the User or the Master password. EFI_NOT_STARTED when security is not
  // enabled; other statuses as SetPassword.
  EFI_STATUS(EFIAPI *DisablePassword)(DriveSecurityProtocol *This, UINTN Index, const UINT8 *Password);
  // Slot 3. Unlocks a locked drive when Password is the User or the Master
  // password (also while frozen). EFI_NOT_STARTED when the drive is not
  // locked; other statuses as SetPassword.
  EFI_STATUS(EFIAPI *Unlock)(DriveSecurityProtocol *This, UINTN Index, const UINT8 *Password);
  // Slot 4. Erases all data of the drive when Password is its User or
  // Master password; security is then disabled (the User password removed,
  // the Master password kept). EFI_NOT_STARTED when security is not
  // enabled (set a User password first); other statuses as SetPassword.
  EFI_STATUS(EFIAPI *SecureErase)(DriveSecurityProtocol *This, UINTN Index, const UINT8 *Password);
};
static_assert(sizeof(DriveSecurityProtocol) == 40);
