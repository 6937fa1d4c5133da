// Installs the platform components the Setup driver calls, the same way on
// the host and in the companion driver for real firmware.
#pragma once

#include "platform/components/audio_alert/audio_alert.h"
#include "platform/components/callback_registry/callback_registry.h"
#include "platform/components/dialog/setup_dialog.h"
#include "platform/components/info_string_service/info_string_service.h"
#include "platform/components/machine_data_gate/machine_data_gate.h"
#include "platform/components/password_dialog/password_dialog.h"
#include "platform/components/password_notify/password_notify.h"
#include "platform/components/password_service/password_service.h"
#include "platform/components/platform_feature/platform_feature.h"
#include "platform/components/platform_setup/platform_setup.h"
#include "platform/components/setup_info_ready/setup_info_ready.h"
#include "platform/components/smm/smm_communication.h"

namespace platform {

// What the components answer on one machine (from the platform profile).
struct PlatformConfig {
  UINT8 FeatureRecord[kPlatformFeatureRecordSize];
  UINT8 MachineDataGate;
  SmmConfig Smm;
};

// Installs, in this order, the callback registry, the platform feature and
// machine-data gate services, the SMM communication protocol with its region
// table, the password service, the password dialog, password notify and
// audio alert stand-ins (no presenter, no sounder), PlatformSetupProtocol, the
// information string service and the
// SetupDialogProtocol stand-in (without a presenter: it answers from its
// script; the companion driver has it draw on the console): what a platform
// has in place before the Setup driver starts. SetupInfoReadyProtocol is not
// among them: the platform installs it (InstallSetupInfoReady) after the
// driver has started. Stops at the first failure and returns its status.
EFI_STATUS InstallPlatformComponents(EFI_SYSTEM_TABLE *SystemTable, const PlatformConfig *Config);

}  // namespace platform
