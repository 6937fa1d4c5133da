#!/usr/bin/env python3
"""Through the firmware's own form browser, "BIOS Rollback Policy" on
Main > Update System BIOS is changed to "Restricted" and left with "Save
Changes and Exit": the Setup driver asks the exit service to save what the
browser holds and resets the machine; the next boot reads BiosRollback = 1.

The entries of that page are grayed while byte 0 of SetupMiscMemFlags is 0
(as the driver creates it); the shell sets it to 1, as a platform component
would, before the launcher opens Main."""

import re
import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi"]
SETUP_GUID = "FB3B9ECE-4ABA-4933-B49D-B4D67D892351"


def variable(boot, name):
    """A setup variable as the test app prints it: (attributes, bytes), or None."""
    line = next((l for l in boot.lines(harness.PREFIX) if l.startswith("Var:%s " % name)), "")
    m = re.match(r"Var:\S+ attributes=(0x[0-9A-F]+) data=([0-9a-f ]+)$", line)
    return (int(m.group(1), 16), bytes.fromhex(m.group(2))) if m else None


def test(machine):
    boot = machine.boot(harness.images(*IMAGES),
                        LOAD + ["setvar SetupMiscMemFlags -guid %s -bs -rt =0100000000" % SETUP_GUID,
                                "SetupTest.efi SetupMiscMemFlags BiosRollback", "SetupLauncher.efi", "reset"])
    harness.run_app(boot)
    flags = variable(boot, "SetupMiscMemFlags")
    harness.check(flags is not None and flags[1][:1] == b"\x01", "SetupMiscMemFlags was not set: %r" % (flags,), boot)
    before = variable(boot, "BiosRollback")
    harness.check(before is not None and before[1] == b"\x00", "BiosRollback does not start at 0: %r" % (before,), boot)

    harness.wait_screen(boot, r"Choose a menu")
    boot.press("1")
    harness.wait_screen(boot, r"Save Changes and Exit")
    harness.select(boot, "Update System BIOS")
    boot.press("enter")
    harness.wait_screen(boot, r"BIOS Rollback Policy")
    # The browser highlights a one-of by its value.
    harness.select(boot, "<Unrestricted")
    boot.press("enter")  # the list of options
    harness.wait_screen(boot, r"Restricted Rollback to older")
    boot.press("down")
    boot.press("enter")  # picks "Restricted Rollback to older BIOS"
    harness.wait_screen(boot, r"<Restricted")
    boot.press("esc")  # back to the Main form
    harness.wait_screen(boot, r"Save Changes and Exit")
    harness.select(boot, "Save Changes and Exit")
    boot.press("enter")
    harness.check(boot.wait_exit(90) is not None and not boot.crashed, "the machine did not reset", boot)

    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi BiosRollback", "reset -s"])
    harness.run_app(boot)
    after = variable(boot, "BiosRollback")
    harness.check(after is not None and after[1] == b"\x01", "BiosRollback was not saved: %r" % (after,), boot)
    harness.check(after[0] == before[0], "BiosRollback attributes %#x -> %#x" % (before[0], after[0]), boot)
    boot.wait_exit(30)


if __name__ == "__main__":
    sys.exit(harness.main(test))
