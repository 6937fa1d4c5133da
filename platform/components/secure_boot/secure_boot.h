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

// Arms the notification on SetupInfoReadyProtocol. Once per boot.
// EFI_OUT_OF_RESOURCES when the state cannot be allocated, else the status
// of arming the notification.
EFI_STATUS InstallSecureBootState(EFI_SYSTEM_TABLE *SystemTable);

// The record as stored; false when there is none (nothing saved yet).
bool ReadSecureBootRecord(EFI_RUNTIME_SERVICES *RuntimeServices, SecureBootRecord *Record);

}  // namespace platform
