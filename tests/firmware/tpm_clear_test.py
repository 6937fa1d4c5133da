#!/usr/bin/env python3
"""The TPM as the firmware sees it, and Clear TPM across restarts through the
firmware's physical-presence interface.

Without a TPM the Security form has no TPM page. With a software TPM (swtpm)
the page shows "TPM Device" Available and "TPM State" on, both grayed (the
firmware offers no way to change them), and "Clear TPM" open. "On next boot"
saved in Setup is handed at the next start to the physical-presence region of
QEMU's TPM device and the machine restarts (in the same QEMU process, which
keeps that region); the firmware asks for F12 on the console, clears the TPM
and restarts; the companion then says so and takes the request back. The TPM
shows the clear: its reset count, which grows by one at every start, starts
again from zero. A request rejected at the firmware's question clears
nothing and is taken back too."""

import re
import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi"]
STATE = "SetupTest.efi tpm:state TpmOptions"


def tpm_state(boot):
    """(present, reset count, enabled) from the test app; the count None
    without a TPM. Enabled: the storage and endorsement hierarchies are on
    (TPMA_STARTUP_CLEAR shEnable and ehEnable)."""
    harness.run_app(boot)
    line = next((l for l in harness.app_lines(boot, "Tpm:") if l.startswith("state ")), "")
    m = re.search(r"present=(\d) resetCount=(\d+|none) startupClear=(0x[0-9A-F]+|none)", line)
    if not m:
        raise harness.CheckFailed("no TPM state line\n%s" % boot.describe())
    enabled = m.group(3) != "none" and int(m.group(3), 16) & 0x6 == 0x6
    return m.group(1) == "1", None if m.group(2) == "none" else int(m.group(2)), enabled


def clear_byte(boot):
    found = {n: d for n, _, d in harness.variables(boot)}
    data = found.get("TpmOptions")
    return data[2] if data else None


def open_security(boot):
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("2")
    harness.wait_screen(boot, r"Password Settings")
    boot.settle()


def leave_setup(boot, message):
    boot.press("esc")
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")
    harness.check_ended(boot, 60, message)


def choose_clear(machine, images):
    """A boot with the TPM: the page shows it as the firmware reports it;
    "Clear TPM: On next boot" is chosen and saved, and Setup left (a reset,
    which ends QEMU). Returns the TPM's reset count of that boot."""
    boot = machine.boot(images, LOAD + [STATE, "SetupLauncher.efi", "reset"], timeout=240)
    present, before, enabled = tpm_state(boot)
    harness.check(present and before is not None and before >= 1, "TPM and reset count: %r %r" % (present, before),
                  boot)
    open_security(boot)
    harness.open_form(boot, "TPM Embedded Security", r"Clear TPM")
    screen = boot.screen()
    state = r"TPM State\s+\[%s\]" % ("X" if enabled else " ")
    harness.check(re.search(r"TPM Device\s+<Available>", screen) and re.search(state, screen),
                  "the page does not show the firmware's TPM (enabled: %r)" % enabled, boot)
    # Grayed entries are passed over: from the first line, Down reaches
    # "Clear TPM".
    harness.check(boot.selected() == "TPM Specification Version", "selected on opening: %r" % boot.selected(), boot)
    boot.press("down")
    harness.check(boot.selected() == "<No>", "selected below it: %r" % boot.selected(), boot)
    boot.press("enter", "down", "enter")
    harness.wait_screen(boot, r"On next boot")
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.settle()
    boot.press("esc")
    leave_setup(boot, "the machine did not reset after the save")
    return before


def test(machine):
    images = harness.images(*IMAGES)

    # No TPM: the firmware reports none and the forms hide the TPM page.
    machine.tpm = False
    boot = machine.boot(images, LOAD + [STATE, "SetupLauncher.efi", "reset"], timeout=180)
    present, _, _ = tpm_state(boot)
    harness.check(not present, "the firmware reports a TPM without one", boot)
    open_security(boot)
    harness.check("TPM Embedded Security" not in boot.screen(), "the TPM page is offered without a TPM", boot)
    leave_setup(boot, "the machine did not reset")

    # With the TPM: the page shows it; "Clear TPM" is chosen and saved.
    machine.tpm = True
    before = choose_clear(machine, images)

    # The next start hands the clear to the firmware and restarts; the
    # firmware asks, F12 (a key the serial console cannot send) confirms.
    boot = machine.boot(images, LOAD + [STATE, "reset -s"], timeout=240, reboot=True)
    harness.wait_log(boot, r"Press ESC to reject this change request")
    boot.settle()
    boot.keyboard("f12")
    harness.wait_log(boot, r"TPM cleared\.")
    _, after, _ = tpm_state(boot)
    # Cleared, then one start: 1 (two starts without a clear: before + 2).
    harness.check(after == 1, "reset count after the clear: %r (before: %r)" % (after, before), boot)
    harness.check(clear_byte(boot) == 0, "the request was not taken back", boot)
    harness.check_ended(boot, 60, "the machine did not shut down")

    # Done once: the next start asks nothing and clears nothing.
    boot = machine.boot(images, LOAD + [STATE, "reset -s"], timeout=120)
    _, later, _ = tpm_state(boot)
    log = boot.plain_log()
    harness.check("TPM cleared" not in log and "Press F12" not in log and later == 2,
                  "cleared again or the count did not grow: %r" % later, boot)
    harness.check_ended(boot, 60, "the machine did not shut down")

    # A request rejected with Esc at the firmware's question: the boot goes
    # on without a restart, the TPM is not cleared, the companion says so at
    # its next start and takes the request back.
    before = choose_clear(machine, images)
    boot = machine.boot(images, LOAD + [STATE, "reset -s"], timeout=240, reboot=True)
    harness.wait_log(boot, r"Press ESC to reject this change request")
    boot.settle()
    boot.keyboard("esc")
    harness.wait_log(boot, r"TPM not cleared: the request was rejected")
    _, after, _ = tpm_state(boot)
    harness.check(after == before + 2, "reset count after the rejection: %r (before: %r)" % (after, before), boot)
    harness.check(clear_byte(boot) == 0, "the rejected request was not taken back", boot)
    harness.check_ended(boot, 60, "the machine did not shut down")


if __name__ == "__main__":
    sys.exit(harness.main(test, tpm=True))
