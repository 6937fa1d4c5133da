#!/usr/bin/env python3
"""From the Main form in the firmware's own form browser, "System
Diagnostics" starts the diagnostics application: the firmware's LoadImage
finds it in the firmware volume that LaunchVolume.efi installs (not the
volume the Setup driver came from), the application prints who it is and
that it got no load options, and the browser shows the Main form again."""

import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "launch_volume/LaunchVolume.efi", "SetupDriver.efi",
          "launcher/SetupLauncher.efi")


def test(machine):
    boot = machine.boot(harness.images(*IMAGES),
                        ["fs0:", "load SetupCompanion.efi", "load LaunchVolume.efi", "load SetupDriver.efi",
                         "SetupLauncher.efi", "reset -s"])
    harness.wait_screen(boot, r"Choose a menu")
    harness.check_loaded(boot, "LaunchVolume.efi")
    boot.settle()
    boot.press("enter")
    harness.wait_screen(boot, r"Save Changes and Exit")
    boot.settle()
    harness.check("LAUNCHAPP:" not in boot.plain_log(), "opening the Main form started an application", boot)

    harness.select(boot, "System Diagnostics")
    boot.press("enter")
    harness.wait_log(boot, r"LAUNCHAPP: diagnostics options 0\b")
    harness.wait_screen(boot, r"Press any key to return to Setup")
    boot.press("enter")
    harness.wait_screen(boot, r"Save Changes and Exit")
    boot.settle()
    harness.check(boot.plain_log().count("LAUNCHAPP:") == 1, "the diagnostics ran more than once", boot)

    boot.press("esc")
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")
    harness.check_ended(boot, 60, "the machine did not shut down after the launcher ended")


if __name__ == "__main__":
    sys.exit(harness.main(test))
