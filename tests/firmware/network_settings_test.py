#!/usr/bin/env python3
"""The network update settings through the firmware's own form browser,
across a reset. On a machine with a network card (QEMU's restricted user
networking, where the one server is update_server.py on this machine):
Main > Update System BIOS > BIOS Update Preferences gets "Custom URL" as the
BIOS Source (saved with F10) and the server's URL typed into "Edit Custom
URL"; Network Configuration Settings gets "Manual" IPv4 (saved with F10),
an address with a number above 255 that is refused with the reason, then a
good address and mask. "Test Network Connection" connects to the server
through the firmware's TCP, and "Check the Network for BIOS Updates" reads
its listing (a newer version). After the reset, on the same variable store
without the card, both entries show what was stored, the refused address is
nowhere, and the test says that there is no network interface."""

import os
import re
import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi"]
SERVER = ("10.0.2.100", 8080)
URL = "http://%s:%d/bios" % SERVER
REFUSED = "10.0.2.300"
ADDRESS = "10.0.2.15"
MASK = "255.255.255.0"
STORES = ("VoNetBiosUpdateServerBaseUserDefinedUrl", "VoNetworkTransferOptStaticIp")


def text_store(text):
    """A 512-byte store holding text as the platform writes it."""
    return text.encode("utf-16-le").ljust(512, b"\0")


def open_update_form(boot, form, shows):
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("1")
    harness.wait_screen(boot, r"Update System BIOS")
    boot.settle()
    harness.open_form(boot, "Update System BIOS", r"Network Configuration Settings")
    harness.open_form(boot, form, shows)


def pick_second_option(boot, current, picked):
    harness.select(boot, current)
    boot.press("enter")
    boot.press("down")
    boot.press("enter")
    harness.wait_screen(boot, re.escape(picked))


def open_entry(boot, entry, title):
    harness.select(boot, entry)
    boot.press("enter")
    harness.wait_screen(boot, r"─%s─" % re.escape(title))
    boot.settle()


def type_entry(boot, entry, title, text):
    open_entry(boot, entry, title)
    boot.press(text)
    boot.press("enter")


def save(boot):
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.settle()


def test(machine):
    served = os.path.join(machine.workdir, "served.txt")
    server = os.path.join(os.path.dirname(os.path.abspath(__file__)), "update_server.py")
    machine.network = True
    machine.guest_services = [SERVER + ([sys.executable, server, served],)]
    boot = machine.boot(harness.images(*IMAGES), ["connect -r"] + LOAD + ["SetupLauncher.efi", "reset"])
    open_update_form(boot, "BIOS Update Preferences", r"BIOS Source")
    pick_second_option(boot, "<Support Site>", "<Custom URL>")
    save(boot)
    type_entry(boot, "Edit Custom URL", "Edit Custom URL", URL)
    boot.press("esc")  # -> Update System BIOS
    harness.open_form(boot, "Network Configuration Settings", r"Test Network Connection")
    pick_second_option(boot, "<Automatic>", "<Manual>")
    save(boot)
    type_entry(boot, "IPv4 Address", "IPv4 Address", REFUSED)
    harness.wait_screen(boot, r"Type four numbers from 0 to 255 separated by dots")
    harness.check("Nothing was changed." in boot.screen(), "the refusal does not say that nothing changed", boot)
    boot.press("enter")  # OK
    type_entry(boot, "IPv4 Address", "IPv4 Address", ADDRESS)
    type_entry(boot, "IPv4 Subnet Mask", "IPv4 Subnet Mask", MASK)
    harness.select(boot, "Test Network Connection")
    boot.press("enter")
    harness.wait_screen(boot, r"Update server %s:%d: connected\." % SERVER)
    boot.press("enter")  # OK
    boot.press("esc")  # -> Update System BIOS
    harness.select(boot, "Check the Network for BIOS Updates", key="up")
    boot.press("enter")
    harness.wait_screen(boot, r"The server lists version 9\.99")
    harness.check("A newer BIOS is available; nothing was downloaded." in boot.screen(),
                  "the check does not say that a newer version is listed", boot)
    boot.press("enter")  # OK
    boot.press("esc")  # -> Main
    boot.press("esc")  # -> the launcher
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")
    harness.check_ended(boot, 60, "the machine did not reset after the launcher ended")
    with open(served) as f:
        log = f.read().splitlines()
    harness.check(log == ["connected", "connected", "GET /bios HTTP/1.0"],
                  "the server saw %r, not a connection test and the listing's request" % log, boot)

    machine.network = False
    boot = machine.boot(harness.images(*IMAGES), LOAD + ["SetupTest.efi %s" % " ".join(STORES),
                                                         "SetupLauncher.efi", "reset -s"])
    harness.run_app(boot)
    stored = {name: data for name, _, data in harness.variables(boot)}
    harness.check(stored.get(STORES[0]) == text_store(URL), "the custom URL is not stored as typed", boot)
    harness.check(stored.get(STORES[1]) == text_store(ADDRESS),
                  "the IPv4 address store holds %r, not the accepted address" % (stored.get(STORES[1]),), boot)
    open_update_form(boot, "BIOS Update Preferences", r"<Custom URL>")
    open_entry(boot, "Edit Custom URL", "Edit Custom URL")
    harness.check("Current Setting: %s" % URL in boot.screen(), "the custom URL is not shown again", boot)
    boot.press("esc")  # the entry
    boot.press("esc")  # -> Update System BIOS
    harness.open_form(boot, "Network Configuration Settings", r"<Manual>")
    open_entry(boot, "IPv4 Address", "IPv4 Address")
    harness.check("Current Setting: %s" % ADDRESS in boot.screen(), "the IPv4 address is not shown again", boot)
    harness.check(REFUSED not in boot.plain_log(), "the refused address was shown after the reset", boot)
    boot.press("esc")
    harness.open_form(boot, "Test Network Connection", r"No network interface was found on this machine\.")
    boot.stop()


if __name__ == "__main__":
    sys.exit(harness.main(test))
