#!/usr/bin/env python3
"""Machine data edited in the firmware's own form browser, which holds no
copy of VO_MUD or VO_TAGS: the driver keeps the edits pending.

First boot: Main > Set Machine Unique Data > Serial Number and Main > System
IDs > Asset Tracking Number are typed in; F10 saves only once a question
changed (the browser asks nothing otherwise), so "BIOS Rollback Policy" is
switched too, then F10 and Y. Second boot: both are stored; another serial
number is typed, a setting changed and the formset left with Esc, "N" (the
browser discards); Advanced is then changed and saved with F10. Third boot:
the discarded serial number was not stored by that later save, and System
Information shows the saved one (the platform copies VO_MUD into SMBIOS)."""

import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi"]
SERIAL = "SN-FW-0042"
TAG = "TAG-FW-7"
DISCARDED = "SN-DROPPED"


def text_at(data, offset, chars):
    return data[offset:offset + 2 * chars].decode("utf-16-le").split("\0")[0]


def stored(boot):
    harness.run_app(boot)
    found = {name: data for name, _, data in harness.variables(boot)}
    harness.check(found.get("VO_MUD") is not None and found.get("VO_TAGS") is not None,
                  "VO_MUD or VO_TAGS cannot be read", boot)
    return text_at(found["VO_MUD"], 0, 33), text_at(found["VO_TAGS"], 0, 81)


def type_entry(boot, text):
    """Types text into the open text entry and confirms it."""
    harness.wait_screen(boot, r"Current Setting")
    boot.settle()
    for ch in text:
        boot.press(ch, quiet=0.3)
    boot.press("enter")
    boot.settle()


def edit(boot, form, field, text):
    harness.select(boot, form)
    boot.press("enter")
    harness.wait_screen(boot, field)
    harness.select(boot, field)
    boot.press("enter")
    type_entry(boot, text)
    harness.check(boot.running and not boot.crashed, "the machine did not survive the entry of %s" % field, boot)
    boot.press("esc")  # back to Main
    harness.wait_screen(boot, r"Save Changes and Exit")


def switch_rollback_policy(boot):
    """Update System BIOS > BIOS Rollback Policy to its other option; stays
    on that form."""
    harness.open_form(boot, "Update System BIOS", r"BIOS Rollback Policy")
    harness.select(boot, "<")  # the browser highlights a one-of's value: the policy is the form's first
    restricted = "<Restricted Rollback" in boot.screen()
    boot.press("enter")  # the list of options: Unrestricted, Restricted
    boot.press("up" if restricted else "down")
    boot.press("enter")
    boot.settle()
    harness.check(("<Restricted Rollback" in boot.screen()) != restricted, "the rollback policy did not change", boot)


def leave_to_shell(boot):
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")  # the launcher ends; the shell resets the machine
    harness.check(boot.wait_exit(60) is not None and not boot.crashed, "the machine did not reset", boot)


def test(machine):
    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi VO_MUD VO_TAGS", "SetupLauncher.efi", "reset"],
                        timeout=280)
    serial, tag = stored(boot)
    harness.check(serial != SERIAL and tag != TAG, "the machine starts with the values to type", boot)
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("1")
    harness.wait_screen(boot, r"Save Changes and Exit")
    edit(boot, "Set Machine Unique Data", "Serial Number", SERIAL)
    edit(boot, "System IDs", "Asset Tracking Number", TAG)
    switch_rollback_policy(boot)
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.press("esc")  # Update System BIOS -> Main
    boot.press("esc")  # Main -> the launcher: nothing left to ask
    leave_to_shell(boot)

    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi VO_MUD VO_TAGS", "SetupLauncher.efi", "reset"],
                        timeout=280)
    serial, tag = stored(boot)
    harness.check(serial == SERIAL, "the serial number saved with F10 is not stored: %r" % serial, boot)
    harness.check(tag == TAG, "the asset tag saved with F10 is not stored: %r" % tag, boot)
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("1")
    harness.wait_screen(boot, r"Save Changes and Exit")
    edit(boot, "Set Machine Unique Data", "Serial Number", DISCARDED)
    switch_rollback_policy(boot)
    boot.press("esc")  # Update System BIOS -> Main
    harness.wait_screen(boot, r"Save Changes and Exit")
    boot.press("esc")
    harness.wait_screen(boot, r"Changes have not saved")
    boot.press("n")
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("3")  # Advanced > Boot Options > Startup Delay, saved with F10
    harness.wait_screen(boot, r"Boot Options")
    harness.open_form(boot, "Boot Options", r"Startup Delay \(sec\.\)\s+<0>")
    boot.press("enter")
    boot.press("down")
    boot.press("enter")
    harness.wait_screen(boot, r"Startup Delay \(sec\.\)\s+<5>")
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.press("esc")
    boot.press("esc")
    leave_to_shell(boot)

    boot = machine.boot(harness.images(*IMAGES),
                        LOAD + ["SetupTest.efi VO_MUD VO_TAGS VO_BootOptions", "SetupLauncher.efi", "reset -s"])
    serial, tag = stored(boot)
    harness.check(serial == SERIAL, "the discarded serial number reached the store: %r" % serial, boot)
    harness.check(tag == TAG, "the asset tag changed: %r" % tag, boot)
    boot_options = next((d for n, _, d in harness.variables(boot) if n == "VO_BootOptions"), None)
    harness.check(boot_options is not None and boot_options[3] == 1, "the later save did not store its setting", boot)
    # The platform reports the stored machine data in SMBIOS: System
    # Information shows the serial number saved.
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("1")
    harness.wait_screen(boot, r"Save Changes and Exit")
    harness.open_form(boot, "System Information", r"Serial Number")
    harness.check(SERIAL in boot.screen(), "System Information does not show the saved serial number", boot)
    boot.stop()


if __name__ == "__main__":
    sys.exit(harness.main(test))
