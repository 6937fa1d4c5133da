#!/usr/bin/env python3
"""QEMU's SMBIOS table, with texts given on its command line, feeds the
System Information page that the firmware's form browser draws; the strings
that the machine-unique data owns (type 1 product name, serial and SKU
number) are the stored VO_MUD's, which the companion writes into the table
at start."""

import sys

import harness

PRODUCT = "Bench Unit QX-42"
SERIAL = "SN-7731-QEMU"
# The built-in machine's VO_MUD (platform/host/profile/default_profile.cpp).
STORED_PRODUCT = "Reference Mobile Workstation 16"  # "G2" wraps onto the next line
STORED_SERIAL = "RWS2407Q01"
BIOS_VERSION = "BV-2.71"
SMBIOS = [
    "-smbios", "type=0,vendor=Bench Firmware,version=%s,date=04/01/2024" % BIOS_VERSION,
    "-smbios", "type=1,manufacturer=Bench Works,product=%s,serial=%s,sku=SKU-99" % (PRODUCT, SERIAL),
]


def test(machine):
    command = machine.command
    machine.command = lambda fat: command(fat) + SMBIOS
    boot = machine.boot(harness.images("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi"),
                        ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "SetupLauncher.efi", "reset -s"])
    harness.wait_screen(boot, r"Choose a menu")
    boot.settle()
    boot.press("enter")
    harness.wait_screen(boot, r"Save Changes and Exit")
    boot.settle()
    harness.open_form(boot, "System Information", r"Product Name")
    screen = boot.screen()
    harness.check(STORED_PRODUCT in screen and PRODUCT not in screen,
                  "the page does not show the stored product name %r" % STORED_PRODUCT, boot)
    harness.check(STORED_SERIAL in screen and SERIAL not in screen,
                  "the page does not show the stored serial number %r" % STORED_SERIAL, boot)
    harness.check(BIOS_VERSION + "  04/01/2024" in screen, "the page does not show the System BIOS line", boot)
    harness.check("BASIC SYSTEM INFORMATION" in screen, "the basic page is not the one shown", boot)

    boot.press("esc")  # System Information -> Main
    harness.wait_screen(boot, r"Save Changes and Exit")
    boot.press("esc")  # Main -> the launcher
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")  # the launcher ends; the shell shuts the machine down
    harness.check_ended(boot, 60, "the machine did not shut down after the launcher ended")


if __name__ == "__main__":
    sys.exit(harness.main(test))
