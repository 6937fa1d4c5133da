#!/usr/bin/env python3
"""The passwords on OVMF, in three boots.

1. In the firmware's form browser, Security gets a BIOS Administrator and a
   POST Power-On password, saved with F10 and "Save Changes and Exit".
2. The companion asks for the Power-On password as it loads (the right one
   lets the boot go on); the launcher's "ready" signal then asks for the
   Administrator password: three wrong tries give the restricted Setup, in
   which a setting grayed for it ("Network (PXE) Boot") cannot be selected
   and "Apply Factory Defaults and Exit" is refused with a message.
3. Three wrong Power-On passwords halt the machine: the launcher never comes.

No typed text ever reaches the console.
"""

import re
import sys
import time

import harness

ADMIN = "Plum4711"
POWER_ON = "Pear0815"
WRONG = ["Fig00001", "Fig00002", "Fig00003"]
IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "SetupLauncher.efi", "reset"]


def wrong_three_times(boot, prompt):
    for text in WRONG:
        harness.type_password(boot, prompt, text)
        harness.wait_screen(boot, r"Invalid Password")
        boot.press("enter")


def create(boot, action, prompt, text):
    harness.select(boot, action)
    boot.press("enter")
    harness.type_password(boot, prompt, text)
    harness.type_password(boot, "Please re-enter your password to confirm", text)


def no_typed_text(boot):
    log = boot.plain_log()
    for text in [ADMIN, POWER_ON] + WRONG:
        harness.check(text[:5] not in log, "typed text reached the console", boot)


def save_both_passwords(machine):
    boot = machine.boot(harness.images(*IMAGES), LOAD)
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("2")
    harness.wait_screen(boot, r"Password Settings")
    create(boot, "Create BIOS Administrator Password", "Enter BIOS Administrator Password", ADMIN)
    harness.wait_screen(boot, r"Change BIOS Administrator Password")
    create(boot, "Create POST Power-On Password", "Enter POST Power-On Password", POWER_ON)
    harness.wait_screen(boot, r"Change POST Power-On Password")
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.press("esc")
    harness.wait_screen(boot, r"Choose a menu")
    # "Save Changes and Exit" commits what is still pending at the password
    # service and resets the machine.
    boot.press("1")
    harness.wait_screen(boot, r"Save Changes and Exit")
    harness.select(boot, "Save Changes and Exit")
    boot.send("\r")
    harness.check(boot.wait_exit(90) == 0 and not boot.crashed, "the machine did not reset", boot)
    no_typed_text(boot)


def restricted_setup(machine):
    boot = machine.boot(harness.images(*IMAGES), LOAD)
    try:
        harness.type_password(boot, "Enter POST Power-On Password", POWER_ON)
        wrong_three_times(boot, "Enter BIOS Administrator Password")
        harness.wait_screen(boot, r"Setup opens with restricted access")
        boot.press("enter")
        harness.wait_screen(boot, r"Choose a menu")

        # Advanced > Boot Options: the grayed setting is never selected.
        boot.press("3")
        harness.wait_screen(boot, r"Boot Options")
        harness.open_form(boot, "Boot Options", r"Network \(PXE\) Boot")
        harness.wait_screen(boot, r"Startup Delay \(sec\.\)\s+<0>")
        boot.settle()
        # The browser highlights the value of the selected question: only
        # Startup Delay's "<0>" ever is; the checkboxes ("[ ]", "[X]") are
        # grayed and passed over.
        seen = set()
        for _ in range(8):
            seen.add(boot.selected() or "")
            boot.press("down")
        harness.check(seen == {"<0>"}, "the walk selected more than Startup Delay: %r" % seen, boot)
        boot.press("esc")
        boot.press("esc")
        harness.wait_screen(boot, r"Choose a menu")

        # Main > Apply Factory Defaults and Exit > Yes: refused, no reset.
        boot.press("1")
        harness.wait_screen(boot, r"Apply Factory Defaults and Exit")
        harness.open_form(boot, "Apply Factory Defaults and Exit", r"restore defaults and exit")
        harness.open_form(boot, "Yes", r"Not available: Setup was entered without the BIOS")
        boot.press("enter")
        boot.settle()
        harness.check(boot.running and not boot.crashed, "the refused action ended the boot", boot)
        no_typed_text(boot)
    finally:
        boot.stop()


def halted_at_power_on(machine):
    boot = machine.boot(harness.images(*IMAGES), LOAD)
    try:
        wrong_three_times(boot, "Enter POST Power-On Password")
        harness.wait_screen(boot, r"System halted")
        boot.press("enter")
        time.sleep(8)  # long enough for the shell to load the driver and the launcher
        harness.check(boot.running and not boot.crashed, "the halted machine did not stay halted", boot)
        harness.check("Choose a menu" not in boot.plain_log(), "the launcher ran after the halt", boot)
        harness.check("load SetupDriver.efi" not in boot.plain_log().split("load SetupCompanion.efi")[-1],
                      "the shell went on after the halt", boot)
        no_typed_text(boot)
    finally:
        boot.stop()


def test(machine):
    save_both_passwords(machine)
    restricted_setup(machine)
    halted_at_power_on(machine)


if __name__ == "__main__":
    sys.exit(harness.main(test))
