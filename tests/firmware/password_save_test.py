#!/usr/bin/env python3
"""BIOS Administrator passwords saved in the firmware's own form browser and
asked for on the next boot. The browser saves only when a question changed
(a password changes none), so each F10 follows a switch of "Physical
Presence Interface" on the same form.

Boot 1: A is created and, before any save, changed to B (the change asks for
the pending A as the old one); F10, Y. Each later boot asks for the saved
password on entering Setup, and gets it. Boot 2: A is refused, B accepted and
changed to C, saved with F10; then C is changed to D and the formset left
with Esc, "N" (discarded); Main's "Save Changes and Exit" then saves and
resets. Boot 3: D and B are refused, C accepted and changed to E, left
without a save; Main's "Save Changes and Exit" commits it. Boot 4: E is
accepted, C refused."""

import re
import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi")
STARTUP = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "SetupLauncher.efi", "reset -s"]
A, B, C, D, E = "Plum4711", "Pear5822", "Fig6933x", "Kiwi7044", "Lime8155"


def type_password(boot, prompt, text):
    harness.wait_screen(boot, re.escape(prompt))
    boot.settle()
    for ch in text:
        boot.press(ch, quiet=0.3)
    boot.press("enter")


def open_security(boot, entry=None):
    """Security from the launcher; Entry is the password Setup asks for on
    entry once one is set."""
    if entry is not None:
        type_password(boot, "Enter BIOS Administrator Password", entry)
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("2")
    harness.wait_screen(boot, r"Password Settings")
    boot.settle()


def change(boot, old, new=None):
    """Change BIOS Administrator Password with Old; True when the new one was
    asked for (then New is typed twice, or the dialog left with Esc)."""
    harness.select(boot, "Change BIOS Administrator Password")
    boot.press("enter")
    type_password(boot, "Please type in your old password", old)
    boot.settle()
    if "Invalid Password" in boot.screen():
        boot.press("enter")  # dismisses the box
        boot.settle()
        return False
    harness.wait_screen(boot, r"Please type in your new password")
    if new is None:
        boot.press("esc")
        boot.settle()
    else:
        type_password(boot, "Please type in your new password", new)
        type_password(boot, "Please re-enter your password to confirm", new)
        boot.settle()
    return True


def switch_presence_interface(boot):
    # The browser highlights a checkbox's value, not its prompt: reach it
    # from the entry below it (the TPM page above it is hidden without a TPM).
    harness.select(boot, "Hard Drive Utilities")
    boot.press("up")
    before = re.search(r"Physical Presence Interface\s+(\[.\])", boot.screen()).group(1)
    boot.press(" ")
    boot.settle()
    after = re.search(r"Physical Presence Interface\s+(\[.\])", boot.screen()).group(1)
    harness.check(after != before, "Physical Presence Interface did not switch", boot)


def save_with_f10(boot):
    switch_presence_interface(boot)
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.settle()


def save_and_exit_from_main(boot):
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("1")
    harness.wait_screen(boot, r"Save Changes and Exit")
    harness.select(boot, "Save Changes and Exit")
    boot.send("\r")
    harness.check(boot.wait_exit(90) == 0 and not boot.crashed, "Save Changes and Exit did not reset", boot)


def test(machine):
    images = harness.images(*IMAGES)
    boot = machine.boot(images, STARTUP, timeout=280)
    open_security(boot)
    harness.select(boot, "Create BIOS Administrator Password")
    boot.press("enter")
    type_password(boot, "Enter BIOS Administrator Password", A)
    type_password(boot, "Please re-enter your password to confirm", A)
    harness.wait_screen(boot, r"Change BIOS Administrator Password")
    harness.check(change(boot, A, B), "the pending password is not taken as the old one", boot)
    save_with_f10(boot)
    boot.press("esc")
    harness.wait_screen(boot, r"Choose a menu")
    boot.stop()

    boot = machine.boot(images, STARTUP, timeout=280)
    open_security(boot, B)
    harness.check("Create BIOS Administrator Password" not in boot.screen(), "no password was stored", boot)
    harness.check(not change(boot, A), "the first password is still accepted", boot)
    harness.check(change(boot, B, C), "the password saved with F10 is refused", boot)
    save_with_f10(boot)
    harness.check(change(boot, C, D), "the password just saved is refused", boot)
    switch_presence_interface(boot)
    boot.press("esc")
    harness.wait_screen(boot, r"Changes have not saved")
    boot.press("n")
    save_and_exit_from_main(boot)

    boot = machine.boot(images, STARTUP, timeout=280)
    open_security(boot, C)
    harness.check(not change(boot, D), "the discarded password was committed by a later save", boot)
    harness.check(not change(boot, B), "an old password is still accepted", boot)
    harness.check(change(boot, C, E), "the saved password is refused", boot)
    boot.press("esc")  # leaves Security: the browser has nothing to ask
    save_and_exit_from_main(boot)

    boot = machine.boot(images, STARTUP, timeout=280)
    open_security(boot, E)
    harness.check(not change(boot, C), "the password before Save Changes and Exit is still accepted", boot)
    harness.check(change(boot, E), "the password saved with Save Changes and Exit is refused", boot)
    boot.stop()


if __name__ == "__main__":
    sys.exit(harness.main(test))
