fs0:
load SetupCompanion.efi
load SetupDriver.efi
SetupLauncher.efi
