#!/usr/bin/env python3
"""With PlatformLang de-DE the firmware's own browser draws the Security and
Advanced forms in German, and in English the texts German does not
translate (the browser falls back to no other language: each translation's
package carries the English text of those ids). No "!" (the browser's mark
of a missing string) anywhere."""

import sys

import harness

IMAGES = ("companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi", "test_app/SetupTest.efi")

# (launcher key, German texts, English texts that German does not translate)
FORMS = [
    ("2", ["Administratortools", "Sicherheitskonfiguration", "Dienstprogramme"], ["Physical Presence"]),
    ("3", ["Anzeigesprache", "Boot-Optionen", "Systemoptionen"], ["MAC Address Pass"]),
]


def test(machine):
    boot = machine.boot(harness.images(*IMAGES),
                        ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "SetupTest.efi lang:de-DE",
                         "SetupLauncher.efi", "reset -s"])
    harness.run_app(boot)
    lang = harness.app_lines(boot, "Lang:")
    harness.check(lang == ["de-DE status=0x0"], "PlatformLang was not set: %r" % lang, boot)
    for key, german, english in FORMS:
        harness.wait_screen(boot, r"Choose a menu")
        boot.press(key)
        harness.wait_screen(boot, german[0])
        boot.settle()
        screen = boot.screen()
        for text in german + english:
            harness.check(text in screen, "the form does not show %r" % text, boot)
        harness.check("!" not in screen, "a string is missing (drawn as '!')", boot)
        boot.press("esc")
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")
    harness.check_ended(boot, 60, "the machine did not shut down")


if __name__ == "__main__":
    sys.exit(harness.main(test))
