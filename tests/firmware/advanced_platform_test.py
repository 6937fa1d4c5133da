#!/usr/bin/env python3
"""Advanced's platform questions through the firmware's own form browser,
across a reset. "Configure Storage Controller for RAID" ticked and saved
with F10 is the storage mode (HddOptions) at the next start, and the box
shows it again although the driver rewrites its flag variable at every
start. "Disable battery on next shut down" is grayed, as the forms say
while no Administrator password is set. The machine has no embedded LAN
address: "Reuse Embedded LAN Address" refuses with a pop-up that says why
and keeps its value. The entries of devices it lacks (backlit keyboard, smart-card
reader, power control, electronic labels) are not shown."""

import re
import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi"]
RAID = r"Configure Storage Controller\s+\[%s\]"
RAID_MODE = 2  # HddOptions byte 0


def check_refused(boot, says, value):
    harness.wait_screen(boot, re.escape(says))
    harness.check("The setting was not changed." in boot.screen(), "the refusal does not say that nothing changed",
                  boot)
    boot.press("enter")  # OK
    harness.check(re.search(value, boot.screen()), "the refused choice is shown: %r" % value, boot)


def check_absent(boot, prompts):
    for prompt in prompts:
        harness.check(prompt not in boot.screen(), "%r is shown on a machine without the device" % prompt, boot)


def open_advanced(boot):
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("3")
    harness.wait_screen(boot, r"MAC Address Pass Through")
    boot.settle()


def test(machine):
    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi HddOptions", "SetupLauncher.efi", "reset"])
    harness.run_app(boot)
    before = {name: data for name, _, data in harness.variables(boot)}.get("HddOptions")
    harness.check(before is not None and before[0] != RAID_MODE, "HddOptions is RAID already: %r" % before, boot)
    open_advanced(boot)
    check_absent(boot, ["Electronic Labels"])

    harness.open_form(boot, "System Options", RAID % " ")
    harness.select(boot, "[ ]")  # the RAID box, the form's first
    boot.press("space")
    harness.wait_screen(boot, RAID % "X")
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.press("esc")  # -> Advanced

    harness.open_form(boot, "Built-In Device Options", r"Disable battery on next shut")
    check_absent(boot, ["Backlit keyboard timeout"])
    harness.check(harness.attribute_of(boot, "Disable battery") != harness.attribute_of(boot, "Touch Device"),
                  "the battery entry is not grayed", boot)
    boot.press("esc")

    harness.open_form(boot, "Port Options", r"USB Ports")
    check_absent(boot, ["Smart Card Power Savings"])
    boot.press("esc")
    harness.open_form(boot, "Power Management Options", r"Wake on USB")
    check_absent(boot, ["Power Control"])
    boot.press("esc")

    harness.open_form(boot, "MAC Address Pass Through", r"Reuse Embedded LAN Address")
    harness.select(boot, "[ ]")
    boot.press("space")
    check_refused(boot, "This machine has no embedded LAN address to reuse.", r"Reuse Embedded LAN Address\s+\[ \]")
    boot.press("esc")  # -> Advanced
    boot.press("esc")  # -> the launcher
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")
    harness.check_ended(boot, 60, "the machine did not reset after the launcher ended")

    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi HddOptions", "SetupLauncher.efi", "reset -s"])
    harness.run_app(boot)
    after = {name: data for name, _, data in harness.variables(boot)}.get("HddOptions")
    harness.check(after is not None and after[0] == RAID_MODE, "the saved RAID choice is not the storage mode: %r"
                  % after, boot)
    open_advanced(boot)
    harness.open_form(boot, "System Options", RAID % "X")
    boot.stop()


if __name__ == "__main__":
    sys.exit(harness.main(test))
