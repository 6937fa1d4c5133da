#!/usr/bin/env python3
"""What the platform (the companion) does with Setup's requests, across a
reset, through the firmware's own form browser: the Secure Boot choice
saved on Advanced > Secure Boot Configuration is shown again on the next
boot, although the driver rewrites its flag variable at every start;
Deutsch picked on Advanced > Display Language turns the menus German at
once and, saved, after the reset too, although the firmware puts a
PlatformLang it does not list back to its own; a serial number written
into VO_MUD is what the next boot's System Information page shows,
through the firmware's SMBIOS table. QEMU's disks have no drive security:
VO_Diskward, set to a drive with Diskward before the first start, says
"no drive with the feature" (all 0) once the companion has seen the
machine's drives, so the forms hide every drive-password entry, and
Secure Erase's "Select a Drive" holds the one line that says no drive
supports it."""

import re
import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi"]
SERIAL = "SN-FW-4242"
# The ends of the option "Legacy Support Disable and Secure Boot Enable",
# which wraps in the value column; in German option 0 ends "deaktivieren>".
SECURE_BOOT_ON = r"Secure Boot Enable>"
SECURE_BOOT_ON_DE = r"(?<![A-Za-z])aktivieren>"
# The platform's line in Secure Erase's drive list (in every language).
NO_ERASE = "No drive supports Secure Erase."


def variable(boot, name):
    found = {n: (a, d) for n, a, d in harness.variables(boot)}
    return found.get(name, (None, None))[1]


def save(boot):
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes|Konfigurations")
    boot.press("y")
    boot.settle()


def test(machine):
    boot = machine.boot(harness.images(*IMAGES),
                        LOAD + ["SetupTest.efi puttext:VO_MUD:0:%s put:VO_Diskward:0:1 put:VO_Diskward:1:1 "
                                "PlatformLang PlatformLangCodes" % SERIAL,
                                "SetupLauncher.efi", "reset"])
    harness.run_app(boot)
    harness.check(harness.results(boot).get("PutText:VO_MUD") == "status=0x0",
                  "VO_MUD was not written", boot)
    harness.check(harness.results(boot).get("Put:VO_Diskward") == "status=0x0", "VO_Diskward was not written", boot)
    default_language = variable(boot, "PlatformLang")

    harness.wait_screen(boot, r"Choose a menu")
    boot.press("3")
    harness.wait_screen(boot, r"Secure Boot Configuration")
    boot.settle()
    harness.open_form(boot, "Secure Boot Configuration", r"Configure Legacy Support")
    boot.press("enter")  # the list of options
    boot.press("down")
    boot.press("enter")  # "Legacy Support Disable and Secure Boot Enable"
    harness.wait_screen(boot, SECURE_BOOT_ON)
    save(boot)
    boot.press("esc")  # back to Advanced
    harness.wait_screen(boot, r"Display Language")
    boot.settle()
    harness.select(boot, "Display Language", key="up")
    boot.press("enter")
    harness.wait_screen(boot, r"Select Language")
    boot.settle()
    boot.press("enter")
    boot.press("down")
    boot.press("enter")  # Deutsch
    harness.wait_screen(boot, r"Sprache ausw")
    save(boot)
    boot.press("esc")  # Anzeigesprache -> Erweitert
    harness.wait_screen(boot, r"Anzeigesprache")
    boot.press("esc")  # -> the launcher
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")  # the shell resets the machine
    harness.check(boot.wait_exit(60) is not None and not boot.crashed, "the machine did not reset", boot)

    boot = machine.boot(harness.images(*IMAGES),
                        LOAD + ["SetupTest.efi PlatformLang SecureBootState VO_Diskward", "SetupLauncher.efi",
                                "reset -s"])
    harness.run_app(boot)
    harness.check(variable(boot, "VO_Diskward") == bytes(12),
                  "VO_Diskward after the reset: %r (no drive has drive security)" % variable(boot, "VO_Diskward"),
                  boot)
    harness.check(variable(boot, "PlatformLang") == b"de-DE\0",
                  "PlatformLang after the reset: %r (before: %r)" % (variable(boot, "PlatformLang"), default_language),
                  boot)
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("3")
    harness.wait_screen(boot, r"Secure-Boot-Konfiguration")
    boot.settle()
    harness.check("Anzeigesprache" in boot.screen(), "the Advanced form is not German after the reset", boot)
    harness.open_form(boot, "Secure-Boot-Konfiguration", r"Legacy-Unterst")
    harness.check(re.search(SECURE_BOOT_ON_DE, boot.screen()), "the saved Secure Boot choice is not shown again", boot)
    boot.press("esc")
    harness.wait_screen(boot, r"Anzeigesprache")
    boot.press("esc")
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("1")
    harness.wait_screen(boot, r"Systeminformationen")
    boot.settle()
    harness.select(boot, "Systeminformationen")
    boot.press("enter")
    harness.wait_screen(boot, SERIAL)
    boot.press("esc")  # -> Main
    harness.wait_screen(boot, r"Systeminformationen")
    boot.press("esc")  # -> the launcher
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("2")
    harness.wait_screen(boot, r"Festplatten-Dienstprogramme")
    boot.settle()
    harness.open_form(boot, "Festplatten-Dienstprogramme", r"Sicheres L")
    harness.open_form(boot, "Sicheres L", re.escape(NO_ERASE))
    boot.stop()


if __name__ == "__main__":
    sys.exit(harness.main(test))
