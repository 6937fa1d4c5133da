// The TPM as the firmware offers it (TCG2 protocol), and the platform's
// side of Setup's "Clear TPM": the request saved in TpmOptions byte 2
// ("On next boot") is carried out at the next start with TPM2_Clear under
// the lockout hierarchy (empty authorization, as a TPM out of the box has
// it), reported on the console and taken back.
#pragma once

#include "uefi/protocol/tcg2.h"
#include "uefi/system_table.h"

// The TPM's reset count (TPM2_ReadClock), which TPM2_Clear sets back to 0;
// false without a TPM or when the command fails.
bool ReadTpmResetCount(EFI_TCG2_PROTOCOL *Tcg2, UINT32 *Count);

// Carries out a saved "Clear TPM" request; nothing without one.
VOID ClearTpmIfRequested(EFI_SYSTEM_TABLE *SystemTable);

// Gives the forms the TPM's presence at each installation of
// SetupInfoReadyProtocol (after the driver has written its flags):
// SecurtiyMemFlags byte 0, which grays "TPM State" and "Clear TPM" when 0.
EFI_STATUS ReportTpmPresenceToSetup(EFI_SYSTEM_TABLE *SystemTable);
