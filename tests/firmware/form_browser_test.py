#!/usr/bin/env python3
"""The launcher lists the four formsets; the firmware's own form browser
shows our Main form, and Esc on it brings the launcher back."""

import sys

import harness

# Prompts of the Main form as the browser draws them.
MAIN_PROMPTS = ["System Information", "Update System BIOS", "Change Date And Time", "Save Changes and Exit"]


def test(machine):
    boot = machine.boot(harness.images("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi"),
                        ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "SetupLauncher.efi", "reset -s"])
    harness.wait_screen(boot, r"Choose a menu")
    boot.settle()
    menu = boot.screen()
    for title in ["1. Main", "2. Security", "3. Advanced", "4. UEFI Drivers"]:
        harness.check(title in menu, "the launcher does not list %r" % title, boot)
    harness.check("not registered" not in menu, "a formset is not registered", boot)

    boot.press("enter")
    harness.wait_screen(boot, r"Save Changes and Exit")
    boot.settle()
    screen = boot.screen()
    for prompt in MAIN_PROMPTS:
        harness.check(prompt in screen, "the Main form does not show %r" % prompt, boot)

    boot.press("esc")
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")
    harness.check_ended(boot, 60, "the machine did not shut down after the launcher ended")


if __name__ == "__main__":
    sys.exit(harness.main(test))
