// The platform's side of Setup's Secure Boot Configuration form. Its
// questions live in the volatile flag variable SecurtiyMemFlags, which the
// Setup driver rewrites at every start: byte 2 "Configure Legacy Support and
// Secure Boot", bytes 3, 4 and 5 the key-management checkboxes ("Clear",
// "Import Custom" and "Reset to factory defaults"), byte 6 "no keys
// enrolled". The platform keeps what Setup saved in a non-volatile record
// of its own (SecureBootState) and gives it back after every start:
//   - at the first installation of SetupInfoReadyProtocol (Setup is about to
//     be used) it registers handlers for the form's interactive questions in
//     the callback registry;
//   - after each save (browser action SUBMITTED on the form's interactive
//     questions, which the browser sends after a save)
//     it copies the saved bytes 2 to 5 into the record: the mode, and the
//     key actions asked for;
//   - at each installation of SetupInfoReadyProtocol (after the driver has
//     written its flag bytes) it carries out the key actions asked for
//     (clearing the keys, or importing custom ones, turns Secure Boot off;
//     clearing leaves no keys enrolled, importing or a factory reset enrolls
//     keys again), reports each one on the console as done, and writes the
//     mode and the "no keys" byte back into SecurtiyMemFlags, the
//     checkboxes clear.
#pragma once

#include "uefi/system_table.h"

namespace platform {

// SecureBootState, NV | BS under kPlatformStateGuid.
struct SecureBootRecord {
  UINT8 Mode;       // SecurtiyMemFlags byte 2: 0, 1 (Secure Boot on) or 2
  UINT8 NoKeys;     // byte 6: 1 when no keys are enrolled
  UINT8 Requested;  // key actions asked for the next start (kSecureBootKey*)
  UINT8 Done;       // key actions carried out at the last start
};
static_assert(sizeof(SecureBootRecord) == 4);

constexpr UINT8 kSecureBootKeyClear = 1;
constexpr UINT8 kSecureBootKeyImportCustom = 2;
constexpr UINT8 kSecureBootKeyResetFactory = 4;

// The firmware's own Secure Boot keys and switch, where the platform has
// them (the companion on the firmware's secure-boot build); without one the
// record alone stands for the keys (the host emulation).
struct SecureBootKeyStore {
  VOID *Context;
  // Carries out one kSecureBootKey* action on the firmware's key databases:
  // EFI_SUCCESS when done, EFI_ALREADY_STARTED when there was nothing to
  // change, else the status says what failed.
  EFI_STATUS (*Apply)(VOID *Context, UINT8 Action);
  // Turns the firmware's Secure Boot on or off: EFI_SUCCESS when it was
  // changed, EFI_ALREADY_STARTED when it already was so.
  EFI_STATUS (*SetEnabled)(VOID *Context, BOOLEAN Enabled);
  // Whether a platform key is enrolled (else the firmware is in setup mode).
  BOOLEAN (*HasKeys)(VOID *Context);
};

// Arms the notification on SetupInfoReadyProtocol. Once per boot.
// EFI_OUT_OF_RESOURCES when the state cannot be allocated, else the status
// of arming the notification.
EFI_STATUS InstallSecureBootState(EFI_SYSTEM_TABLE *SystemTable);

// The same with the firmware's keys (Keys null: as above). The key actions
// and the saved choice are applied to the firmware at once (this is the
// start they were asked for); when that changed the firmware's state the
// machine is reset, so that the firmware starts again under it.
EFI_STATUS InstallSecureBootStateWithKeys(EFI_SYSTEM_TABLE *SystemTable, const SecureBootKeyStore *Keys);

// The record as stored; false when there is none (nothing saved yet).
bool ReadSecureBootRecord(EFI_RUNTIME_SERVICES *RuntimeServices, SecureBootRecord *Record);

}  // namespace platform
