#!/usr/bin/env python3
"""Replicated Setup on a QEMU USB stick (a blank FAT16 volume):
"Startup Delay (sec.)" is set to 5 and saved, "Backup current settings to
USB device" writes SETUPBAK.BIN; a second machine with a fresh variable
store restores it from the same stick, confirmed with Yes, and resets; its
next boot reads the restored VO_BootOptions."""

import os
import re
import sys

import fat_image
import harness
import run_qemu

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")
# The stick is a file system of its own: the images are on the volume
# that holds them, whichever number the shell gives it.
LOAD = ["if exist fs1:\\SetupCompanion.efi then", "fs1:", "endif",
        "if exist fs0:\\SetupCompanion.efi then", "fs0:", "endif",
        "load SetupCompanion.efi", "load SetupDriver.efi"]


def boot_options(boot):
    harness.run_app(boot)
    line = next((l for l in boot.lines(harness.PREFIX) if l.startswith("Var:VO_BootOptions ")), "")
    m = re.match(r"Var:VO_BootOptions attributes=(0x[0-9A-F]+) data=([0-9a-f ]+)$", line)
    harness.check(m, "VO_BootOptions cannot be read: %r" % line, boot)
    return bytes.fromhex(m.group(2))


def open_replicated_setup(boot):
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("1")
    harness.wait_screen(boot, r"Replicated Setup")
    harness.open_form(boot, "Replicated Setup", r"Backup current settings to USB device")


def test(machine):
    stick = os.path.join(machine.workdir, "stick.img")
    fat_image.make(stick)
    machine.usb_stick = stick

    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupLauncher.efi", "reset"])
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("3")
    harness.wait_screen(boot, r"Boot Options")
    harness.open_form(boot, "Boot Options", r"Startup Delay \(sec\.\)\s+<0>")
    boot.press("enter")
    boot.press("down")
    boot.press("enter")  # 5
    harness.wait_screen(boot, r"Startup Delay \(sec\.\)\s+<5>")
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.press("esc")
    boot.press("esc")
    open_replicated_setup(boot)
    harness.open_form(boot, "Backup current settings to USB device", r"custom defaults were saved to SETUPBAK\.BIN")
    boot.press("enter")  # OK
    boot.press("esc")  # Replicated Setup -> Main
    boot.press("esc")  # Main -> the launcher
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")
    harness.check_ended(boot, 60, "the machine did not reset after the launcher ended")
    data = fat_image.read_file(stick, "SETUPBAK.BIN")
    harness.check(data is not None, "no SETUPBAK.BIN on the stick", boot)
    harness.check(data[:8] == b"SETUPBAK" and "VO_BootOptions".encode("utf-16-le") in data,
                  "SETUPBAK.BIN holds no VO_BootOptions (%d bytes)" % len(data), boot)

    # Another machine of the same model, its variable store fresh.
    second = run_qemu.Machine(workdir=os.path.join(machine.workdir, "second"), usb_stick=stick)
    boot = second.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi VO_BootOptions", "SetupLauncher.efi", "reset"])
    harness.check(boot_options(boot)[3] == 0, "the fresh store has Startup Delay set already", boot)
    open_replicated_setup(boot)
    harness.open_form(boot, "Restore current settings from USB device", r"Replace all settings and custom defaults with the backup")
    boot.press("left")  # from "No" to "Yes"
    boot.press("enter")
    harness.check_ended(boot, 60, "the machine did not reset after the restore")

    boot = second.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi VO_BootOptions", "reset -s"])
    after = boot_options(boot)
    harness.check(after[3] == 1, "Startup Delay was not restored: VO_BootOptions %s" % after.hex(), boot)
    harness.check_ended(boot, 30, "the machine did not shut down after the test app")


if __name__ == "__main__":
    sys.exit(harness.main(test))
