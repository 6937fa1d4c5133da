// Checks of what is typed into the network update entries. Each parser takes
// a NUL-terminated UCS-2 text and answers TRUE when it is acceptable, else
// FALSE with *Why (optional) set to a short reason for the user.
#pragma once

#include "uefi/base.h"

namespace platform {

// A dotted IPv4 address: four decimal numbers 0..255 without leading zeros,
// *Address in host order (a.b.c.d = a << 24 | ...).
BOOLEAN ParseIpv4(const CHAR16 *Text, UINT32 *Address, const CHAR16 **Why);

// An address a host may have: not 0.x.x.x, not loopback (127.x.x.x), not
// multicast or reserved (224 and above).
BOOLEAN ParseHostAddress(const CHAR16 *Text, UINT32 *Address, const CHAR16 **Why);

// A subnet mask: a dotted address whose ones are contiguous from the top,
// 8 to 30 of them.
BOOLEAN ParseSubnetMask(const CHAR16 *Text, UINT32 *Mask, const CHAR16 **Why);

// "http://" or "https://" (any case), a host name or dotted address, an
// optional ":port" (1..65535) and an optional path of printable characters
// without blanks.
BOOLEAN CheckUrl(const CHAR16 *Text, const CHAR16 **Why);

// "<server>:<port>": a host name (letters, digits, '-' and '.', labels of 1
// to 63 characters) or dotted address, and a port 1..65535.
BOOLEAN CheckProxy(const CHAR16 *Text, const CHAR16 **Why);

// One to four host addresses separated by commas (blanks around them
// allowed). *Normalized (Size characters and a terminator) gets the list
// without blanks.
BOOLEAN CheckDnsList(const CHAR16 *Text, CHAR16 *Normalized, UINTN Size, const CHAR16 **Why);

// "<major>.<minor>", each a decimal number 0..65535.
BOOLEAN ParseBiosVersion(const CHAR16 *Text, UINT16 *Major, UINT16 *Minor, const CHAR16 **Why);

}  // namespace platform
