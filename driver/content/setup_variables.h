// The setup variables: vendor GUIDs, every buffer varstore the formsets
// declare, the variables the driver's code reads or writes itself, and the
// byte layouts that code and forms fix.
//
// One description (driver/content/setup_variables.def) feeds the forms
// compiler and the generated table behind this header, so varstore names, ids,
// sizes and GUIDs are the same in the IFR, in the driver and in the tests.
#pragma once

#include "uefi/hii/ifr.h"

// One buffer varstore. Name is both the IFR varstore name and the UEFI
// variable name (byte-exact, e.g. SecurtiyMemFlags); Size is the variable's
// size in bytes.
struct SetupVarstore {
  const CHAR16 *Name;
  const CHAR8 *AsciiName;
  EFI_VARSTORE_ID VarStoreId;
  UINT16 Size;
  const EFI_GUID *Guid;
};

// A variable the driver's code reads or writes directly. Size 0: no fixed
// size (a text). Attributes: those the driver writes it with, 0 when the
// driver does not create it under attributes of its own.
struct SetupVariable {
  const CHAR16 *Name;
  const EFI_GUID *Guid;
  UINT16 Size;
  UINT32 Attributes;
};

#include "content/setup_variables_table.h"

// The row of a varstore, by its position in kSetupVarstores.
constexpr const SetupVarstore &SetupVarstoreOf(SetupVarstoreIndex index) {
  return kSetupVarstores[static_cast<UINTN>(index)];
}

// Custom defaults: each varstore's bytes are saved under its name followed by
// this suffix, with its GUID and size, boot-service access only.
inline constexpr CHAR16 kCustomDefaultsSuffix[] = u"_CUSTOM_BS";
inline constexpr UINT32 kCustomDefaultsAttributes = 0x00000002;  // EFI_VARIABLE_BOOTSERVICE_ACCESS

// Looks a varstore up by vendor GUID and variable name (exact, NUL-terminated
// UCS-2). Returns nullptr for a null argument or when no varstore matches.
const SetupVarstore *FindSetupVarstore(const EFI_GUID *guid, const CHAR16 *name);

// Looks a varstore up by its varstore id; nullptr when none has it.
const SetupVarstore *FindSetupVarstoreById(EFI_VARSTORE_ID id);

// Byte layouts fixed by the forms and by the driver's code.

// PlatformSupport (39 bytes), written at start and at the end of DXE.
namespace platform_support {
constexpr UINT8 kPrimaryBattery = 0;    // shows "Primary Battery Serial Number"
constexpr UINT8 kSecondaryBattery = 1;  // shows "Secondary Battery Serial Number"
constexpr UINT8 kWwan = 2;              // WWAN entries of the Advanced forms
constexpr UINT8 kWlan = 4;              // WLAN entries
constexpr UINT8 kBluetooth = 5;
constexpr UINT8 kGps = 6;
constexpr UINT8 kMeFirmware = 7;  // shows "ME Firmware Version"
constexpr UINT8 kPowerControl = 13;
constexpr UINT8 kEmbeddedController = 16;  // nonzero: EC line, zero: super I/O line
constexpr UINT8 kRaid = 17;                // shows "Configure Storage Controller for RAID"
constexpr UINT8 kSerialPortA = 18;         // 18..23: serial ports A-D, parallel ports A-B
constexpr UINT8 kParallelPortB = 23;
constexpr UINT8 kTpm = 24;                  // shows "TPM Embedded Security"
constexpr UINT8 kTpmChangeable = 25;        // 0: TPM Device/State gray once set
constexpr UINT8 kMacAddress2 = 26;          // shows "Integrated MAC Address 2"
constexpr UINT8 kClearPasswordJumper = 27;  // answer of the SMM platform query, selector 0
constexpr UINT8 kMacAddress1 = 31;          // shows "Integrated MAC Address 1" and the LAN items
constexpr UINT8 kUsbHidden = 32;            // 0 at start, set at the end of DXE
constexpr UINT8 kCdRomBoot = 37;            // set at start and again at the end of DXE
constexpr UINT8 kPanel = 38;                // shows "Panel Type" and "Panel Serial Number"
}  // namespace platform_support

// SetupMiscMemFlags (5 bytes, all 0 after start).
namespace setup_misc_mem_flags {
constexpr UINT8 kChangeable = 0;  // 0 grays or hides most changeable items
constexpr UINT8 kAdminPasswordSet = 1;
constexpr UINT8 kPowerOnPasswordSet = 2;
constexpr UINT8 kFingerprintReset = 3;
constexpr UINT8 kFastBootLocked = 4;  // 1 grays "Fast Boot"
}  // namespace setup_misc_mem_flags

// SetupMemFlags (4 bytes).
namespace setup_mem_flags {
constexpr UINT8 kAssetTagTwoLines = 0;  // 1: Asset Tracking Number spread over two lines
constexpr UINT8 kFeatureByteLines = 1;  // lines (1..5) of the Feature Byte text
constexpr UINT8 kSinglePage = 2;        // 1: one System Information page
constexpr UINT8 kRaidMode = 3;          // 1 when HddOptions byte 0 is kHddRaidMode
}  // namespace setup_mem_flags

// SecurtiyMemFlags (9 bytes).
namespace securtiy_mem_flags {
constexpr UINT8 kTpmClearable = 0;         // 0 grays "Clear TPM"
constexpr UINT8 kLegacyAndSecureBoot = 2;  // value of "Configure Legacy Support and Secure Boot"
constexpr UINT8 kClearSecureBootKeys = 3;
constexpr UINT8 kImportCustomKeys = 4;
constexpr UINT8 kResetKeysToFactory = 5;
constexpr UINT8 kSecureBootKeysLocked = 6;  // 1 grays "Clear Secure Boot keys"
constexpr UINT8 kMachineDataGate = 7;       // GetMachineDataGate result; shows "Set Machine Unique Data"
constexpr UINT8 kDeviceGuardReady = 8;
}  // namespace securtiy_mem_flags

// MudAndSysIdsDisplay (2 bytes): 1 grays the entry.
namespace mud_and_sys_ids_display {
constexpr UINT8 kMachineUniqueData = 0;
constexpr UINT8 kSystemIds = 1;
}  // namespace mud_and_sys_ids_display

// RestoreApplyDisplay (4 bytes): 1 grays the entry.
namespace restore_apply_display {
constexpr UINT8 kRestoreFromUsb = 0;
constexpr UINT8 kSaveCustomDefaults = 1;
constexpr UINT8 kApplyCustomDefaults = 2;
constexpr UINT8 kApplyFactoryDefaults = 3;
}  // namespace restore_apply_display

// PwDisplay (2 bytes): 1 grays the Create and Change actions.
namespace pw_display {
constexpr UINT8 kAdministrator = 0;
constexpr UINT8 kPowerOn = 1;
}  // namespace pw_display

// HddOptions byte 0: the value that marks RAID mode.
constexpr UINT8 kHddOptionsModeByte = 0;
constexpr UINT8 kHddRaidMode = 2;

// FactoryConfigFlags (24 bytes; never written by the driver).
namespace factory_config_flags {
constexpr UINT8 kPermanentDisable = 2;      // selects the Permanent Disable line
constexpr UINT8 kTpmHidden = 4;             // 1 hides "TPM Embedded Security"
constexpr UINT8 kNetworkUpdateHidden = 14;  // 1 hides the network BIOS update items
}  // namespace factory_config_flags

// TpmOptions (4 bytes).
namespace tpm_options {
constexpr UINT8 kDevice = 0;  // "TPM Device"
constexpr UINT8 kState = 1;   // "TPM State"
constexpr UINT8 kClear = 2;   // "Clear TPM"
}  // namespace tpm_options
