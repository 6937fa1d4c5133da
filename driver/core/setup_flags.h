// The volatile flag variables that the forms test to hide and gray items,
// written at start and, for PlatformSupport, refreshed at the end of DXE.
#pragma once

#include "uefi/platform/platform_feature_protocol.h"
#include "uefi/system_table.h"

// Writes PlatformSupport, SetupMiscMemFlags, SetupMemFlags, SecurtiyMemFlags
// and zeroes the three display flags. Called once by start-up.
VOID InitializeSetupFlags();

// Fills PlatformSupport from the platform feature record and the SMM
// platform query, and writes it (all zero when the record is unavailable).
VOID BuildPlatformSupport();

// End-of-DXE notify function: updates bytes 32 and 37 of PlatformSupport and
// closes its own event.
VOID EFIAPI RefreshPlatformSupport(EFI_EVENT Event, VOID *Context);

// Writes Size zero bytes under Name (attributes 6).
VOID ResetDisplayFlag(const CHAR16 *Name, UINTN Size);

// The byte of MachineDataGateProtocol; 0 when the protocol is absent.
UINT8 ReadMachineDataGate();
