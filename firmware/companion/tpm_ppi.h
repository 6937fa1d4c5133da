// The TPM physical-presence interface of QEMU's TPM devices: a memory
// region (its address published in QEMU's fw_cfg file "etc/tpm/config")
// through which an operating system, or the platform, leaves a request that
// the firmware carries out at the next restart, after asking the user to
// confirm it on the console.
#pragma once

#include "uefi/base.h"

// Operations in the TCG physical-presence numbering.
constexpr UINT32 kTpmPpiClear = 5;

// The firmware's answer when the user rejected a request at the restart.
constexpr UINT32 kTpmPpiUserAbort = 0xFFFFFFF0;

struct TpmPpi {
  volatile UINT8 *Region;
};

// Finds the region of a TPM 2.0 device; false on a machine without one
// (no fw_cfg, no TPM device, or a device without the region: ppi=off).
bool FindTpmPpi(TpmPpi *Ppi);

// Whether the firmware takes Operation through the region (it marks the
// operations it carries out when it starts).
bool TpmPpiOffers(const TpmPpi &Ppi, UINT32 Operation);

// Leaves Operation for the firmware to carry out at the next restart.
VOID TpmPpiRequest(const TpmPpi &Ppi, UINT32 Operation);

// What the firmware did with the last request it carried out: true and its
// operation and response (0: done) once it has taken a request; false while
// a request waits or none was ever taken.
bool TpmPpiLastResult(const TpmPpi &Ppi, UINT32 *Operation, UINT32 *Response);
