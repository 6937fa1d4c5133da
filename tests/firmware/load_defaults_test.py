#!/usr/bin/env python3
"""F9 in the firmware's own browser gives "Startup Delay (sec.)" (Advanced >
Boot Options, a one-of with the interactive flag that no handler serves and
whose form marks no default) the browser's default, its first option "0":
the driver leaves the default action to the form. Saved with F10, the value
is read back after a reset. Before that, the launcher waits the five seconds
and shows its keys; F10 ends the wait. "Audio Alerts During Boot" is hidden
(the machine has no audio)."""

import re
import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi"]


def boot_options(boot):
    """VO_BootOptions as the test app printed it last: (attributes, bytes)."""
    harness.run_app(boot)
    found = [(a, d) for name, a, d in harness.variables(boot) if name == "VO_BootOptions"]
    harness.check(found and found[-1][0] is not None, "VO_BootOptions cannot be read: %r" % found, boot)
    return found[-1]


def test(machine):
    # Startup Delay 5 (option value 1) stored before Setup starts.
    boot = machine.boot(harness.images(*IMAGES),
                        LOAD + ["SetupTest.efi put:VO_BootOptions:3:1 VO_BootOptions", "SetupLauncher.efi", "reset"])
    attributes, before = boot_options(boot)
    harness.check(before[3] == 1, "Startup Delay was not set to 5: %s" % before.hex(), boot)

    harness.wait_screen(boot, r"The machine starts in [1-5] seconds?\.")
    harness.wait_screen(boot, r"Press F9 Boot Menu   F10 Setup   F12 Network Boot")
    boot.press("f10")
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("3")
    harness.wait_screen(boot, r"Boot Options")
    harness.open_form(boot, "Boot Options", r"Startup Delay \(sec\.\)\s+<5>")
    # The firmware machine has no audio: the forms hide the boot alert's box.
    harness.wait_screen(boot, r"NumLock on at boot")
    harness.check("Audio Alerts During Boot" not in boot.screen(), "Audio Alerts During Boot is shown", boot)
    boot.press("f9")
    harness.wait_screen(boot, r"Load default configuration")
    boot.press("y")
    harness.wait_screen(boot, r"Startup Delay \(sec\.\)\s+<0>")
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.press("esc")  # Boot Options -> Advanced
    boot.press("esc")  # Advanced -> the launcher
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")  # the launcher ends; the shell resets the machine
    harness.check_ended(boot, 60, "the machine did not reset")

    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi VO_BootOptions", "reset -s"])
    after_attributes, after = boot_options(boot)
    harness.check(after[3] == 0, "F9 and F10 did not store Startup Delay 0: VO_BootOptions %s" % after.hex(), boot)
    harness.check(after_attributes == attributes == 7,
                  "VO_BootOptions attributes %#x -> %#x" % (attributes, after_attributes), boot)
    harness.check_ended(boot, 30, "the machine did not shut down")


if __name__ == "__main__":
    sys.exit(harness.main(test))
