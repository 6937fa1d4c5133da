#!/usr/bin/env python3
"""The launcher's boot menu (F9) asks for the BIOS Administrator password
when Security > Password Policies says so, across a reset.

Boot 1: in the firmware's form browser an Administrator password is created
and "Prompt for Admin password on F9 (Boot Menu)" ticked, saved with F10.
Boot 2: Setup's entry asks for the password (given); F9 then asks for it
again: a wrong one is refused with "Invalid Password", the right one opens
the boot menu with the firmware's boot options; Esc goes back. F9 once more
and Esc at the prompt: the boot menu is refused with a message and the
launcher's menu says so; F9 with the right password, Enter on the first
option: the machine resets to start it. No typed text reaches the console."""

import re
import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi"]
ADMIN = "Plum4711"
WRONG = "Fig00001"
PROMPT = "Enter BIOS Administrator Password"
BOX_F9 = "Prompt for Admin password on"


def set_password_and_prompt(machine):
    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupLauncher.efi", "reset -s"])
    harness.wait_screen(boot, r"F9 Boot Menu")
    boot.press("2")
    harness.wait_screen(boot, r"Password Settings")
    harness.select(boot, "Create BIOS Administrator Password")
    boot.press("enter")
    harness.type_password(boot, PROMPT, ADMIN)
    harness.wait_screen(boot, r"Please re-enter your password to confirm")
    boot.settle()
    for ch in ADMIN:
        boot.press(ch, quiet=0.2)
    boot.press("enter")
    harness.wait_screen(boot, r"Change BIOS Administrator Password")
    harness.open_form(boot, "Password Policies", r"Password Minimum Length")
    row = select_f9_box(boot)
    boot.press(" ")
    boot.settle()
    harness.check("[X]" in boot.screen_lines()[row], "the F9 prompt box was not ticked", boot)
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.press("esc")  # Password Policies -> Password Settings
    boot.press("esc")  # Security -> the launcher
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")  # the launcher ends; the shell powers off
    harness.check_ended(boot, 60, "the machine did not shut down")
    return boot


def select_f9_box(boot, limit=40):
    """Presses Down until the browser selects the F9 prompt box (its prompt
    may wrap onto the next row); returns its first row."""
    for _ in range(limit):
        rows = boot.selected_rows()
        lines = boot.screen_lines() + [""]
        if rows and BOX_F9 in lines[rows[0]] and re.search(r"\bF9\b", lines[rows[0]] + " " + lines[rows[0] + 1]):
            return rows[0]
        boot.press("down")
    raise harness.CheckFailed("could not select the F9 prompt box\n%s" % boot.describe())


def boot_menu_asks(machine):
    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi VO_SecurityOptions", "SetupLauncher.efi",
                                                        "reset -s"])
    harness.run_app(boot)
    options = [d for name, _, d in harness.variables(boot) if name == "VO_SecurityOptions"]
    harness.check(options and options[-1] is not None and options[-1][12] == 1,
                  "the F9 prompt box was not saved: %r" % options, boot)
    harness.type_password(boot, PROMPT, ADMIN)  # Setup's entry
    harness.wait_screen(boot, r"F9 Boot Menu")
    boot.press("f9")
    harness.type_password(boot, PROMPT, WRONG)
    harness.wait_screen(boot, r"Invalid Password")
    boot.press("enter")
    harness.type_password(boot, PROMPT, ADMIN)
    harness.wait_screen(boot, r"Choose what to start")
    boot.settle()
    entries = boot.screen().split("Choose what to start:")[-1]
    harness.check(re.search(r"EFI|UEFI", entries), "the boot menu shows no boot option", boot)
    boot.press("esc")
    harness.wait_screen(boot, r"Choose a menu")

    boot.press("f9")
    harness.wait_screen(boot, re.escape(PROMPT))
    boot.settle()
    boot.press("esc")
    harness.wait_screen(boot, r"Entry refused: the BIOS Administrator password")
    boot.press("enter")
    harness.wait_screen(boot, r"Boot Menu refused")
    harness.check("Choose what to start" not in boot.screen(), "the refused boot menu was shown", boot)

    # Enter on an option makes it the next boot and resets the machine.
    boot.press("f9")
    harness.type_password(boot, PROMPT, ADMIN)
    harness.wait_screen(boot, r"Choose what to start")
    boot.press("enter")
    harness.check_ended(boot, 60, "choosing a boot option did not reset the machine")
    return boot


def test(machine):
    logs = [set_password_and_prompt(machine).plain_log(), boot_menu_asks(machine).plain_log()]
    for log in logs:
        for text in (ADMIN, WRONG):
            if text[:5] in log:
                raise harness.CheckFailed("typed text reached the console")


if __name__ == "__main__":
    sys.exit(harness.main(test))
