// The TPM as the firmware offers it (TCG2 protocol), and the platform's
// side of Setup's "Clear TPM": the request saved in TpmOptions byte 2
// ("On next boot") is handed at the next start to the firmware's
// physical-presence interface, and the machine restarts: the firmware asks
// the user to confirm and clears the TPM, and the start after reports what
// became of it and takes the request back. Without that interface the
// companion clears the TPM itself with TPM2_Clear under the lockout
// hierarchy (empty authorization, as a TPM out of the box has it).
#pragma once

#include "uefi/protocol/tcg2.h"
#include "uefi/system_table.h"

// The TPM's reset count (TPM2_ReadClock), which TPM2_Clear sets back to 0;
// false without a TPM or when the command fails.
bool ReadTpmResetCount(EFI_TCG2_PROTOCOL *Tcg2, UINT32 *Count);

// The TPM's TPMA_STARTUP_CLEAR attributes (TPM2_GetCapability of
// TPM_PT_STARTUP_CLEAR: which hierarchies are enabled); false without a TPM
// or when the command fails.
bool ReadTpmStartupAttributes(EFI_TCG2_PROTOCOL *Tcg2, UINT32 *Attributes);

// Carries out a saved "Clear TPM" request, or reports the one the firmware
// carried out at this restart; nothing without either.
VOID ClearTpmIfRequested(EFI_SYSTEM_TABLE *SystemTable);

// Gives the forms the TPM as the firmware sees it at each installation of
// SetupInfoReadyProtocol (after the driver has written its flags): the TPM
// page shown (PlatformSupport byte 24) and "Clear TPM" open (SecurtiyMemFlags
// byte 0) only with a TPM; "TPM Device" and "TPM State" (TpmOptions bytes 0
// and 1) set to its presence and to whether its storage and endorsement
// hierarchies are enabled, grayed once set (PlatformSupport byte 25 0).
EFI_STATUS ReportTpmPresenceToSetup(EFI_SYSTEM_TABLE *SystemTable);
