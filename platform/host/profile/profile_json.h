// Reading and writing platform profiles as JSON.
//
// A profile file is one JSON object. Every key is optional; what a key
// leaves out keeps the value of an empty profile (no records, no variables,
// zero bytes, 4 free SMM regions of 1 page). "note" may stand in any object
// as a comment. Unknown keys are refused, so a misspelt key is not lost.
//
//   {
//     "name": "Bench machine 7",
//     "smbios": [
//       { "type": 1, "handle": "0x0100",
//         "data": "01 02 03 04 <formatted area after the 4-byte header, hex>",
//         "strings": ["Maker", "Product", "Version", "Serial"] }
//     ],
//     "processor": { "cpuid1": ["0x000906A3", "0x00100800", "0x7FFAFBFF", "0xBFEBFBFF"],
//                    "microcodeRevision": "0x0000042C" },
//     "platformFeatures": "<32 bytes in hex>",
//     "machineDataGate": 1,
//     "smm": { "platformQuery": [1, 1], "freeRegions": 4, "regionPages": 1 },
//     "variables": [
//       { "name": "VO_BootOptions", "guid": "setup", "attributes": 7, "hex": "00 01 00 00 00 00" },
//       { "name": "BuildId", "guid": "factory", "attributes": 7, "size": 112, "text": "..." },
//       { "name": "VO_MUD", "guid": "factory", "attributes": 7, "size": 390,
//         "fields": [ { "offset": 0, "text": "SERIAL1" }, { "offset": 66, "text": "SKU" } ] }
//     ],
//     "firmwareFiles": [
//       { "guid": "AF8898C9-9B92-4556-8318-E425C9DE0A65", "volume": "driver", "app": "diagnostics",
//         "exitStatus": 0, "loadStatus": 0 }
//     ],
//     "graphics": { "modes": ["640x480", "1024x768"], "mode": 1 },
//     "drives": [
//       { "model": "SATA SSD 512GB", "securitySupported": true, "userPasswordSet": false,
//         "masterPasswordSet": false, "frozen": false, "tries": 5 },
//       { "model": "NVMe SSD 256GB" }
//     ]
//   }
//
// A firmware file's "volume" is "driver" (the Setup driver's own volume) or
// "second"; its "app" is "diagnostics" or "update" (firmware_apps.h).
// "graphics" lists the console's graphics modes as "<width>x<height>" and the
// one set at start; without it the console has no graphics output.
// "drives" lists the storage drives (at most 16; platform/host/drives/):
// "model" (1 to 40 printable ASCII characters), whether it has the drive
// password feature, and for one that has it the state it starts in: a user
// password set (security enabled: the drive is locked at every start until
// unlocked), a master password set, frozen, and the wrong passwords it takes
// at each start ("tries", 1 to 5, default 5). Passwords the profile says are
// set are not known to anyone: no password matches them.
//
// Hex texts are pairs of hex digits, blanks allowed between bytes. Numbers
// are JSON numbers or "0x..." strings. A variable's "guid" is a GUID in the
// usual 8-4-4-4-12 form or one of the names setup, factory, theft-recovery,
// network-dns, global, platform-state (the platform's own state:
// device descriptions, electronic labels). Its bytes are "size" zero bytes (default: just enough
// for the data) overlaid with the data: "hex", "text" (UCS-2 with its NUL)
// or "ascii" (8-bit, no NUL) at offset 0, and each entry of "fields" at its
// "offset". Data that runs past "size" is refused.
#pragma once

#include <string>

#include "platform/host/profile/profile.h"

namespace host {

// Parses a profile from JSON text; ProfileError names what is wrong.
PlatformProfile ParseProfile(const std::string &json);

// Reads a profile file; ProfileError when it cannot be read or parsed.
PlatformProfile LoadProfile(const std::string &path);

// Writes a profile as JSON that ParseProfile reads back to the same profile.
std::string ProfileToJson(const PlatformProfile &profile);

}  // namespace host
