#!/usr/bin/env python3
"""Clear TPM across a reset, with a software TPM (swtpm) on the machine:
the firmware offers the TPM through its TCG2 protocol, the companion tells
the forms it is there ("Clear TPM" can be chosen), "On next boot" saved in
Setup is carried out at the next start with TPM2_Clear, reported on the
console and taken back, and the TPM shows it: its reset count, which grows
by one at every start, starts again from zero."""

import re
import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi"]
STATE = "SetupTest.efi tpm:state TpmOptions"


def tpm_state(boot):
    """(present, reset count) from the test app; the count None without one."""
    harness.run_app(boot)
    line = next((l for l in harness.app_lines(boot, "Tpm:") if l.startswith("state ")), "")
    m = re.search(r"present=(\d) resetCount=(\d+|none)", line)
    if not m:
        raise harness.CheckFailed("no TPM state line\n%s" % boot.describe())
    return m.group(1) == "1", None if m.group(2) == "none" else int(m.group(2))


def clear_byte(boot):
    found = {n: d for n, _, d in harness.variables(boot)}
    data = found.get("TpmOptions")
    return data[2] if data else None


def test(machine):
    images = harness.images(*IMAGES)
    boot = machine.boot(images, LOAD + [STATE, "reset"], timeout=120)
    present, _ = tpm_state(boot)
    harness.check(present, "the firmware reports no TPM", boot)
    harness.check_ended(boot, 60, "the machine did not reset")

    boot = machine.boot(images, LOAD + [STATE, "SetupLauncher.efi", "reset"], timeout=240)
    _, before = tpm_state(boot)
    harness.check(before is not None and before >= 1, "reset count after two starts: %r" % before, boot)
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("2")
    harness.wait_screen(boot, r"TPM Embedded Security")
    boot.settle()
    harness.select(boot, "TPM Embedded Security")
    boot.press("enter")
    harness.wait_screen(boot, r"Clear TPM")
    boot.settle()
    harness.select(boot, "<No>")
    boot.press("enter", "down", "enter")
    harness.wait_screen(boot, r"On next boot")
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.settle()
    boot.press("esc")
    boot.press("esc")
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")
    harness.check_ended(boot, 60, "the machine did not reset after the save")

    boot = machine.boot(images, LOAD + [STATE, "reset -s"], timeout=120)
    harness.wait_log(boot, r"TPM cleared\.")
    _, after = tpm_state(boot)
    harness.check(after == 0, "reset count after the clear: %r (before: %r)" % (after, before), boot)
    harness.check(clear_byte(boot) == 0, "the request was not taken back", boot)
    harness.check_ended(boot, 60, "the machine did not shut down")

    # Done once: the next start clears nothing.
    boot = machine.boot(images, LOAD + [STATE, "reset -s"], timeout=120)
    _, later = tpm_state(boot)
    harness.check("TPM cleared" not in boot.plain_log() and later == 1,
                  "cleared again or the count did not grow: %r" % later, boot)
    harness.check_ended(boot, 60, "the machine did not shut down")


if __name__ == "__main__":
    sys.exit(harness.main(test, tpm=True))
