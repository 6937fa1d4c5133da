// Advanced > Electronic Labels: the regulatory labels of the machine's
// radios and of the machine itself, shown from the platform's data.
//
// A label is the platform variable "ElectronicLabel<Device>" (under
// kPlatformStateGuid, any attributes): UCS-2 text, lines separated by
// '\n', ended by a NUL or the variable's end. Devices, in the order of
// their questions (consecutive ids, from question_id::kWwanElectronicLabel
// to question_id::kElectronicLabel): WWAN, WLAN, Modem, Bluetooth, NFC, NIC,
// WiGig, System, Other. At each installation of SetupInfoReadyProtocol the
// platform writes the presence bytes the forms' conditions read
// (ElectronicLabel byte 1 + n for device n, byte 0 when any label exists),
// so a machine without labels shows no entry. Selecting an entry (CHANGING)
// shows its label in a pop-up (at most twelve lines of 160 characters).
#pragma once

#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/system_table.h"

namespace platform {

constexpr UINTN kElectronicLabelCount = 9;

// Registers the handlers and arms the presence update at the platform's
// signal. Once per boot; a failure holds nothing and registers nothing.
EFI_STATUS InstallElectronicLabels(EFI_SYSTEM_TABLE *SystemTable);

EFI_STATUS EFIAPI ElectronicLabelHandler(HandlerArgs *Args);

}  // namespace platform
