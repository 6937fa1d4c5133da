// The second CMOS bank: 128 battery-backed bytes behind an index port and a
// data port. The index is written to port 0x72, then the byte is read from or
// written to port 0x73. Nothing guards the pair against other users of the
// ports; during Setup the driver is the only one.
#pragma once

#include "uefi/base.h"

constexpr UINT16 kCmosBank2IndexPort = 0x72;
constexpr UINT16 kCmosBank2DataPort = 0x73;

// The boot-setting bytes the driver writes.
constexpr UINT8 kCmosBootFlags = 0xEB;  // bit 0: fast boot
constexpr UINT8 kCmosFastBootBit = 0x01;
constexpr UINT8 kCmosOptionRomRequestLow = 0xEC;
constexpr UINT8 kCmosOptionRomRequest = 0xED;  // 13: start option-ROM management next
constexpr UINT8 kCmosOptionRomRequestHigh = 0xEE;
constexpr UINT8 kCmosOptionRomManagementRequest = 13;

// Writes the byte at Value to index Index of the second bank: the index to
// port 0x72, then the value to port 0x73. A null Value writes nothing.
VOID WriteCmosByte(UINT8 Index, const UINT8 *Value);

// Reads index Index of the second bank: the index to port 0x72, then a read
// of port 0x73.
UINT8 ReadCmosByte(UINT8 Index);
