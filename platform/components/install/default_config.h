// What the platform components answer on the built-in reference machine: the
// configuration the companion driver installs them with on real firmware,
// and the one the host's default profile starts from.
#pragma once

#include "platform/components/install/platform_components.h"

namespace platform {

// Feature record bytes set to 1 (PlatformSupport shows them): 0, 1 platform
// bytes; 6, 7 primary and secondary battery; 8 ME firmware line; 9 embedded
// controller; 10 RAID option; 11 serial port A; 17 TPM; 19 second MAC
// address; 23 embedded LAN; 30 CD-ROM boot; 31 panel. Gate 1: machine data
// may be edited. SMM: selector 0 answers 1 (show "Clear Password Jumper"),
// selector 1 answers 1 (jumper removed); four free regions of one page.
inline constexpr PlatformConfig kDefaultPlatformConfig = {
    {1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1},
    1,
    {{1, 1}, 4, 1},
};

// The User password Secure Erase sets for the moment of an erase on a drive
// that has none (the drive's erase command needs security enabled). It
// protects nothing, as the drive is erased at once and left without it; a
// known one lets a drive that a power loss left with it still be unlocked
// and erased. A platform may choose its own.
inline constexpr CHAR8 kDefaultSecureErasePassword[] = "SecureErase";

}  // namespace platform
