#!/usr/bin/env python3
"""The companion's dialogs on the firmware console, in one boot.

Text entry: DialogProbe.efi asks SetupDialogProtocol for two entries. The
first is typed with a Backspace and past its limit, then confirmed with
Enter; the second is left with Esc. The box shows the title, the lines (the
hint in its own colour) and the field as typed; the probe prints what came
back.

Password entry: in the firmware's form browser, Security's "Create BIOS
Administrator Password" asks for the password twice; the field shows one '*'
per character and the typed text never reaches the console. Afterwards the
form offers "Change BIOS Administrator Password" instead; leaving the formset
and the launcher, the machine shuts down cleanly.
"""

import re
import sys

import harness

PROBE = "DIALOGPROBE: "
EFI_ABORTED = 0x8000000000000015
PASSWORD = "Plum4711"

# Keys typed into the first entry (limit 8) and the text it then holds.
FIRST_KEYS = ["A", "B", "backspace"] + list("CDEFGHIJK")
FIRST_TEXT = "ACDEFGHI"


def box_row(text):
    """A row of a dialog box that holds text, left-aligned between the bars."""
    return r"│ " + re.escape(text) + r" *│"


def probe_results(boot):
    out = {}
    for line in boot.lines(PROBE):
        m = re.match(r"(\S+) status=0x([0-9A-F]+) count=(\d+) text=(.*)$", line)
        if m:
            out[m.group(1)] = (int(m.group(2), 16), int(m.group(3)), m.group(4))
    return out


def check_text_entry(boot):
    harness.wait_screen(boot, r"Asset Tag")
    boot.settle()
    screen = boot.screen()
    for row in ["Current value: OLD-TAG", "Enter saves, Esc cancels"]:
        harness.check(re.search(box_row(row), screen), "the entry box does not show %r" % row, boot)
    harness.check(re.search(r"┌─*Asset Tag─*┐", screen), "the title is not in the box's top frame", boot)
    harness.check(harness.attribute_of(boot, "Enter saves") != harness.attribute_of(boot, "Current value"),
                  "the hint line is drawn like the text line", boot)

    shown = ""
    for key in FIRST_KEYS:
        boot.press(key, quiet=0.3)
        if key == "backspace":
            shown = shown[:-1]
        elif len(shown) < len(FIRST_TEXT):
            shown += key
        harness.check(re.search(box_row(shown), boot.screen()),
                      "after %r the field does not show %r" % (key, shown), boot)
    harness.check(re.search(box_row(FIRST_TEXT), boot.screen()), "the field does not hold the limit's text", boot)
    boot.press("enter")
    harness.wait_log(boot, re.escape(PROBE) + "Entry1 ")

    harness.wait_screen(boot, r"Owner Tag")
    boot.settle()
    boot.press("X", quiet=0.3)
    harness.check(re.search(box_row("X"), boot.screen()), "the second field does not show the typed key", boot)
    boot.press("esc")
    harness.wait_log(boot, re.escape(PROBE) + "END")

    results = probe_results(boot)
    harness.check(results.get("Entry1") == (0, len(FIRST_TEXT), FIRST_TEXT),
                  "Enter did not hand back %r: %r" % (FIRST_TEXT, results.get("Entry1")), boot)
    harness.check(results.get("Entry2") == (EFI_ABORTED, 0, "(null)"),
                  "Esc did not cancel the entry: %r" % (results.get("Entry2"),), boot)


def type_password(boot, prompt):
    """Types PASSWORD into the open password box, checking the field after
    each key, then confirms it."""
    harness.wait_screen(boot, re.escape(prompt))
    boot.settle()
    for typed in range(1, len(PASSWORD) + 1):
        boot.press(PASSWORD[typed - 1], quiet=0.3)
        harness.check(re.search(box_row("*" * typed), boot.screen()),
                      "after %d characters the field does not show %d '*'" % (typed, typed), boot)
    boot.press("enter")


def check_password_entry(boot):
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("2")
    harness.wait_screen(boot, r"Password Settings")
    harness.select(boot, "Create BIOS Administrator Password")
    boot.press("enter")
    type_password(boot, "Enter BIOS Administrator Password")
    type_password(boot, "Please re-enter your password to confirm")
    harness.wait_screen(boot, r"Change BIOS Administrator Password")
    boot.settle()
    screen = boot.screen()
    harness.check("Create BIOS Administrator Password" not in screen, "the create entry is still offered", boot)
    # Everything drawn since the boot began: no part of the password.
    harness.check(PASSWORD[:4] not in boot.plain_log(), "the typed text reached the console", boot)
    harness.check(boot.running and not boot.crashed, "the machine did not survive the password flow", boot)


def test(machine):
    boot = machine.boot(harness.images("companion/SetupCompanion.efi", "SetupDriver.efi",
                                       "dialog_probe/DialogProbe.efi", "launcher/SetupLauncher.efi"),
                        ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "DialogProbe.efi",
                         "SetupLauncher.efi", "reset -s"], timeout=240)
    try:
        check_text_entry(boot)
        check_password_entry(boot)
        # Leave without saving (the firmware's browser asks nothing: the new
        # password is pending in the password service, not in the form), and
        # the launcher's end lets the shell shut down.
        boot.press("esc")
        harness.wait_screen(boot, r"Choose a menu")
        boot.press("esc")
        harness.check_ended(boot, 60, "the machine did not shut down after the launcher ended")
    finally:
        boot.stop()


if __name__ == "__main__":
    sys.exit(harness.main(test))
