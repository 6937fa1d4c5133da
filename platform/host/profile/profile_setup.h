// Brings a platform profile to life on the host: the set-up step that a
// machine runs at the start of every boot, before the Setup driver.
//
//   host::Machine machine(nvPath);
//   host::PlatformProfile profile = host::DefaultProfile();
//   host::AddFormDefaults(profile, forms);       // the varstores of the forms
//   host::AddPlatformSetup(machine, profile);
//   host::Boot boot(machine);
//   boot.StartDriver();                          // step runs first
//   boot.SignalEndOfDxe();                       // SetupInfoReadyProtocol: the fill runs
#pragma once

#include "platform/host/boot.h"
#include "platform/host/machine.h"
#include "platform/host/profile/profile.h"

namespace host {

// Adds the set-up step "platform" to Machine: at every boot it installs the
// platform components configured from Profile (InstallPlatformComponents,
// then the defaults service and the exit service, whose PrepareExit submits
// through the boot's host form browser, the platform's side of Setup's
// Display Language and Secure Boot requests (InstallSetupLanguage,
// InstallSecureBootState), the platform's handlers of the Replicated Setup
// questions, of the network update settings and of the electronic labels
// (InstallReplicatedSetup, InstallNetworkSettings, InstallElectronicLabels)
// and of the storage controller mode (InstallStorageMode), the platform devices and the drive
// passwords and Secure Erase (InstallPlatformDevices, InstallDrivePassword, InstallSecureErase), and the SMBIOS table
// of the profile, its machine-data strings then taken from the stored VO_MUD: platform::UpdateSmbiosFromMachineData),
// arms the installation of
// SetupInfoReadyProtocol at the end of DXE (after the driver has started, as
// the platform's boot manager does), and creates each of the profile's
// variables that does not exist yet, with
// the profile's attributes and bytes; existing variables are left as they
// are, so settings saved in an earlier boot stay. The profile becomes the
// machine's profile (MachineProfile). The profile's firmware files and
// graphics modes and drives join too (AddFirmwareVolumes, AddGraphicsOutput, AddDrives): the
// Setup driver is then loaded from the driver volume.
void AddPlatformSetup(Machine &machine, PlatformProfile profile);

// The same work for one boot, without a step. Returns the status of the
// component installation; variables are created even if it failed.
EFI_STATUS SetUpPlatform(Boot &boot, const PlatformProfile &profile);

// Creates the profile's variables that are missing; returns how many it made.
size_t CreateMissingVariables(Boot &boot, const PlatformProfile &profile);

// The profile AddPlatformSetup gave the machine, or null.
const PlatformProfile *MachineProfile(Machine &machine);

// Installs SetupInfoReadyProtocol, as the platform does once the facts of
// the System Information pages can be read (after the driver has started);
// the platform step does it at the end of DXE.
EFI_STATUS SignalSetupInfoReady(Boot &boot);

}  // namespace host
