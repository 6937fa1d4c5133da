#!/usr/bin/env python3
""""Save Changes and Exit" on the Main form reaches the driver's handler
through the firmware's own form browser and the callback registry: the
handler has the platform save the browser's changes (PrepareExit) and resets
the machine, which ends QEMU."""

import sys

import harness


def test(machine):
    boot = machine.boot(harness.images("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi"),
                        ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "SetupLauncher.efi"])
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("1")
    harness.wait_screen(boot, r"Save Changes and Exit")
    harness.select(boot, "Save Changes and Exit")
    harness.check(boot.running, "the machine ended before the question was chosen", boot)
    boot.send("\r")
    harness.check_ended(boot, 90, "the machine did not reset after Save Changes and Exit")


if __name__ == "__main__":
    sys.exit(harness.main(test))
