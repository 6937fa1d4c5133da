// Port I/O, one byte at a time. Firmware executes IN and OUT; the host routes
// the ports it emulates to its devices (see platform/host/arch/io_port.cpp).
#pragma once

#include "uefi/base.h"

// IN from an 8-bit I/O port.
UINT8 IoRead8(UINT16 Port);

// OUT of one byte to an 8-bit I/O port.
VOID IoWrite8(UINT16 Port, UINT8 Value);
