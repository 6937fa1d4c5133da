#!/usr/bin/env python3
"""The Secure Boot keys and choice saved in Setup, carried out by the
platform (the companion) on the firmware's own variables at the next start,
on the secure-boot firmware with the test keys enrolled. Each change ends
in a reset, and the firmware's SecureBoot and SetupMode show it at the start
after: clearing the keys leaves no PK (setup mode, Secure Boot off); a reset
to the factory set with Secure Boot chosen again enrolls the test keys (user
mode, Secure Boot on: an unsigned image is refused again); Secure Boot
chosen off with the keys kept turns it off in user mode; custom keys
(made here with openssl and efitools) imported from the volume's
\\SecureBoot folder replace the factory set, with Secure Boot off, and a
reset to the factory set is then refused by the firmware (the factory
deletions are not signed by the custom PK) and changes nothing."""

import os
import re
import shutil
import subprocess
import sys

import harness

NAMES = ("SetupCompanion.efi", "SetupDriver.efi", "SetupLauncher.efi", "SetupTest.efi")
LOAD = ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi"]
STATE = "SetupTest.efi SecureBoot SetupMode PK KEK db"


def custom_keys(folder):
    """PK, KEK and db of a new test key, as authenticated writes; returns
    ({volume path: file}, the certificate in DER)."""
    key, cert, der = (os.path.join(folder, n) for n in ("custom.key", "custom.pem", "custom.der"))
    subprocess.run(["openssl", "req", "-new", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                    "-subj", "/CN=Custom Secure Boot test key", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "x509", "-in", cert, "-outform", "DER", "-out", der], check=True, capture_output=True)
    files = {}
    for name in ("PK", "KEK", "db"):
        esl = os.path.join(folder, name + ".esl")
        auth = os.path.join(folder, name + ".auth")
        subprocess.run(["cert-to-efi-sig-list", "-g", "11111111-2222-3333-4444-555555555555", cert, esl],
                       check=True, capture_output=True)
        subprocess.run(["sign-efi-sig-list", "-t", "2026-02-01 00:00:00", "-k", key, "-c", cert, name, esl, auth],
                       check=True, capture_output=True)
        files["SecureBoot/%s.auth" % name] = auth
    with open(der, "rb") as f:
        return files, f.read()


def variable(boot, name):
    found = {n: d for n, _, d in harness.variables(boot)}
    return found.get(name)


def firmware_state(boot):
    """(SecureBoot, SetupMode, PK enrolled) as the firmware reports them."""
    harness.run_app(boot)
    pk = [l for l in harness.app_lines(boot, "Var:") if l.startswith("PK ")]
    return variable(boot, "SecureBoot"), variable(boot, "SetupMode"), bool(pk) and "status=" not in pk[0]


def open_secure_boot_form(boot):
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("3")
    harness.wait_screen(boot, r"Secure Boot Configuration")
    boot.settle()
    harness.open_form(boot, "Secure Boot Configuration", r"Configure Legacy Support")


# The browser highlights a checkbox's value only: the key actions are found
# by their place below the mode (the text "Secure Boot Key Management" is
# the first statement after it).
# Without keys "Clear Secure Boot keys" is grayed and the browser skips it.
IMPORT_CUSTOM, CLEAR, RESET_TO_FACTORY = 2, 3, 4
RESET_TO_FACTORY_WITHOUT_KEYS = 3


def choose_mode(boot, option):
    """Picks option (0..2) of "Configure Legacy Support and Secure Boot"."""
    harness.select(boot, "<", key="up")
    boot.press("enter")
    boot.press(*(["up"] * 3 + ["down"] * option))
    boot.press("enter")


def tick(boot, place):
    harness.select(boot, "<", key="up")
    boot.press(*(["down"] * place))
    harness.check(boot.selected() == "[ ]", "no unticked checkbox at place %d" % place, boot)
    boot.press("enter")
    harness.check(boot.selected() == "[X]", "the checkbox at place %d did not tick" % place, boot)


def save_and_reset(boot):
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.settle()
    boot.press("esc")  # Advanced
    harness.wait_screen(boot, r"Display Language")
    boot.press("esc")  # the launcher
    harness.wait_screen(boot, r"Choose a menu")
    boot.press("esc")  # the boot script resets the machine
    harness.check_ended(boot, 60, "the machine did not reset after the save")


def apply_at_start(machine, images, expected):
    """The start after a save: the companion reports the actions and resets."""
    boot = machine.boot(images, LOAD + ["reset -s"], timeout=120)
    for line in expected:
        harness.wait_log(boot, re.escape(line))
    harness.wait_log(boot, r"Secure Boot settings changed: restarting")
    harness.check_ended(boot, 60, "the companion did not reset the machine")


def test(machine):
    images = [harness.signed_image(n) for n in NAMES]
    unsigned = os.path.join(machine.workdir, "UnsignedDriver.efi")
    shutil.copyfile(harness.image("SetupDriver.efi"), unsigned)

    boot = machine.boot(images, LOAD + [STATE, "SetupLauncher.efi", "reset"], timeout=240)
    state = firmware_state(boot)
    harness.check(state == (b"\x01", b"\x00", True), "not in user mode with Secure Boot on: %r" % (state,), boot)
    open_secure_boot_form(boot)
    tick(boot, CLEAR)
    save_and_reset(boot)
    apply_at_start(machine, images, ["Secure Boot keys cleared."])

    boot = machine.boot(images + [unsigned], LOAD + ["load UnsignedDriver.efi", STATE, "SetupLauncher.efi", "reset"],
                        timeout=240)
    state = firmware_state(boot)
    harness.check(state == (b"\x00", b"\x01", False), "clearing the keys: %r" % (state,), boot)
    harness.check("load UnsignedDriver.efi status=0x0 Success" in boot.plain_log(),
                  "without keys an unsigned image should load", boot)
    open_secure_boot_form(boot)
    tick(boot, RESET_TO_FACTORY_WITHOUT_KEYS)
    choose_mode(boot, 1)  # Legacy Support Disable and Secure Boot Enable
    save_and_reset(boot)
    apply_at_start(machine, images, ["Secure Boot keys reset to factory defaults."])

    boot = machine.boot(images + [unsigned], LOAD + ["load UnsignedDriver.efi", STATE, "SetupLauncher.efi", "reset"],
                        timeout=240)
    state = firmware_state(boot)
    harness.check(state == (b"\x01", b"\x00", True), "the factory keys with Secure Boot on: %r" % (state,), boot)
    harness.check(re.search(r"load UnsignedDriver.efi status=\S+ (Access Denied|Security Violation)",
                            boot.plain_log()), "the unsigned image was not refused again", boot)
    open_secure_boot_form(boot)
    choose_mode(boot, 2)  # Legacy Support Disable and Secure Boot Disable
    save_and_reset(boot)
    apply_at_start(machine, images, [])

    files, certificate = custom_keys(machine.workdir)
    boot = machine.boot(images, LOAD + [STATE, "SetupLauncher.efi", "reset"], timeout=240, files=files)
    state = firmware_state(boot)
    harness.check(state == (b"\x00", b"\x00", True), "Secure Boot off with the keys kept: %r" % (state,), boot)
    open_secure_boot_form(boot)
    tick(boot, IMPORT_CUSTOM)
    save_and_reset(boot)
    boot = machine.boot(images, LOAD + ["reset -s"], timeout=120, files=files)
    harness.wait_log(boot, re.escape("Custom Secure Boot keys imported."))
    harness.check_ended(boot, 60, "the machine did not reset after the import")

    boot = machine.boot(images, LOAD + [STATE, "SetupLauncher.efi", "reset"], timeout=240)
    state = firmware_state(boot)
    harness.check(state == (b"\x00", b"\x00", True), "custom keys, Secure Boot off: %r" % (state,), boot)
    harness.check(certificate in variable(boot, "PK"), "PK does not hold the custom certificate", boot)
    open_secure_boot_form(boot)
    tick(boot, RESET_TO_FACTORY)
    save_and_reset(boot)
    boot = machine.boot(images, LOAD + [STATE, "reset -s"], timeout=120)
    harness.wait_log(boot, re.escape("Secure Boot keys could not be reset to factory defaults (status 0x1A)"))
    harness.run_app(boot)
    harness.check(certificate in variable(boot, "PK"), "the refused reset changed PK", boot)
    harness.check_ended(boot, 60, "the machine did not shut down")


if __name__ == "__main__":
    sys.exit(harness.main(test, secure_boot=True))
