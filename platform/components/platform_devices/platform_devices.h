// Advanced's device questions that the platform carries out: "Disable
// battery on next shut down", "Backlit keyboard timeout", "Smart Card Power
// Savings", "Power Control", "Host Based MAC Address" and "Reuse Embedded
// LAN Address", and the TPM questions of the Security form ("TPM Device",
// "TPM State", "Clear TPM") for a TPM the profile describes.
//
// The machine's devices are platform variables (kPlatformStateGuid) that a
// profile brings; a device without its variable is absent:
//
//   DeviceBattery            1 byte   a battery the platform can disconnect
//   DeviceKeyboardBacklight  1 byte   a backlit keyboard
//   DeviceSmartCardReader    1 byte   a smart card reader
//   DevicePowerControl       1 byte   the power-control circuit
//   SystemMacAddress         6 bytes  the system's own MAC address
//   EmbeddedLanMacAddress    6 bytes  the embedded LAN controller's address
//   CustomMacAddress         6 bytes  a custom address recorded for the machine
//   DeviceTpm                1 byte   a TPM the platform simulates (0: the
//                                     machine has none); without the variable
//                                     the firmware's own TPM, if any, is left
//                                     to whoever drives it
//
// At each installation of SetupInfoReadyProtocol the presence bytes the
// forms' conditions read are written from them (MiscMobileKBCBuiltInConfig
// +5 backlight, SmartCard +2 reader, PlatformSupport +13 power control,
// VoHostBaseMacAddress +1 system address), so the forms hide or gray what
// the machine lacks as they do on any platform without it. The battery
// entry has no such condition (only the Administrator password grays it)
// and "Reuse Embedded LAN Address" follows the feature record; choosing
// what the machine cannot do is refused with a pop-up that says why, and
// the value stays.
//
// At each start (InstallPlatformDevices, before the Setup driver runs) the
// saved choices are carried out and the result kept as platform state:
//
//   BatteryDisconnected   1 byte   1 after a disconnection was requested;
//                                  the request byte is then set back to 0
//                                  ("Do not disable"), as it is one-shot
//   KeyboardBacklightTimeout 2 bytes seconds the backlight stays on (0: never off)
//   SmartCardReaderPower  1 byte   0 off, 1 on, 2 on with power savings
//   PowerControlState     1 byte   the Power Control choice in force
//   PassThroughMacAddress 6 bytes  the address passed through (absent when
//                                  disabled or the chosen source is missing)
//   TpmVisible            1 byte   "TPM Device": 1 available, 0 hidden (volatile)
//   TpmEnabled            1 byte   "TPM State" in force, 0 while hidden (volatile)
//   TpmClearCount         4 bytes  clears carried out; "Clear TPM: On next
//                                  boot" adds one and is set back to "No"
//                                  (a hidden TPM is not cleared)
//
// With DeviceTpm the presence bytes of the TPM page are written too: a
// machine without a TPM clears PlatformSupport +24 (the feature record's
// byte, which shows the page), SecurtiyMemFlags +0 opens "TPM State" and
// "Clear TPM" while the TPM is not hidden.
//
// (The host runs no shut-down step of its own: a disconnection asked for
// "at the next shut down" is recorded at the start that follows it.)
#pragma once

#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/system_table.h"

namespace platform {

constexpr UINT8 kMacSourceDisabled = 0;
constexpr UINT8 kMacSourceSystem = 1;
constexpr UINT8 kMacSourceCustom = 2;
constexpr UINTN kMacAddressSize = 6;

// Carries out the saved choices, registers the handlers and arms the
// presence update at the platform's signal. Once per boot; a failure holds
// nothing and registers nothing.
EFI_STATUS InstallPlatformDevices(EFI_SYSTEM_TABLE *SystemTable);

// The handler of "Disable battery on next shut down", "Host Based MAC
// Address" and "Reuse Embedded LAN Address" (tests call it directly).
EFI_STATUS EFIAPI PlatformDeviceHandler(HandlerArgs *Args);

}  // namespace platform
