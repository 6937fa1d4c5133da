#!/usr/bin/env python3
"""Through the firmware's own form browser, "Startup Delay (sec.)" on
Advanced > Boot Options is changed to 5 and saved with F10; after a reset,
the next boot reads the new value from VO_BootOptions (byte 3, option 1),
non-volatile as before."""

import re
import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi"]


def boot_options(boot):
    """VO_BootOptions as the test app reads it: (attributes, bytes)."""
    harness.run_app(boot)
    line = next((l for l in boot.lines(harness.PREFIX) if l.startswith("Var:VO_BootOptions ")), "")
    m = re.match(r"Var:VO_BootOptions attributes=(0x[0-9A-F]+) data=([0-9a-f ]+)$", line)
    harness.check(m, "VO_BootOptions cannot be read: %r" % line, boot)
    return int(m.group(1), 16), bytes.fromhex(m.group(2))


def test(machine):
    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi VO_BootOptions", "SetupLauncher.efi", "reset"])
    attributes, before = boot_options(boot)
    harness.check(before[3] == 0, "Startup Delay does not start at 0: %s" % before.hex(), boot)

    harness.wait_screen(boot, r"Choose a menu")
    boot.press("3")
    harness.wait_screen(boot, r"Boot Options")
    harness.open_form(boot, "Boot Options", r"Startup Delay \(sec\.\)\s+<0>")
    boot.press("enter")  # the list of options
    boot.press("down")
    boot.press("enter")  # picks 5
    harness.wait_screen(boot, r"Startup Delay \(sec\.\)\s+<5>")
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.press("esc")  # Boot Options -> Advanced
    boot.press("esc")  # Advanced -> the launcher
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")  # the launcher ends; the shell resets the machine
    harness.check_ended(boot, 60, "the machine did not reset after the launcher ended")

    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi VO_BootOptions", "reset -s"])
    after_attributes, after = boot_options(boot)
    harness.check(after[3] == 1, "Startup Delay did not persist: VO_BootOptions %s" % after.hex(), boot)
    harness.check(after[:3] + after[4:] == before[:3] + before[4:],
                  "other bytes of VO_BootOptions changed: %s -> %s" % (before.hex(), after.hex()), boot)
    harness.check(after_attributes == attributes == 7, "VO_BootOptions attributes %#x -> %#x" % (attributes, after_attributes), boot)
    harness.check_ended(boot, 30, "the machine did not shut down after the test app")


if __name__ == "__main__":
    sys.exit(harness.main(test))
