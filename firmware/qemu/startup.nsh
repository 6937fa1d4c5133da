fs0:
load SetupCompanion.efi
load SetupDriver.efi
load LaunchVolume.efi
SetupLauncher.efi
