#!/usr/bin/env python3
"""Under Secure Boot (the firmware's secure-boot build on the variable
template with the test key enrolled as PK, KEK and db) the firmware
verifies every image it loads: the Setup driver signed with the test key
loads and starts, an unsigned copy of the same driver is refused, and the
firmware reports Secure Boot on, out of setup mode."""

import os
import shutil
import sys

import harness

BOOT_LINE = "BOOTSCRIPT: load "


def loads(boot):
    """The boot script's load results: image name -> status word."""
    out = {}
    for line in boot.lines(BOOT_LINE):
        name, _, rest = line.partition(" ")
        out[name] = rest.split(" ", 1)[1] if " " in rest else rest
    return out


def variable(boot, name):
    found = {n: d for n, _, d in harness.variables(boot)}
    return found.get(name)


def test(machine):
    unsigned = os.path.join(machine.workdir, "UnsignedDriver.efi")
    shutil.copyfile(harness.image("SetupDriver.efi"), unsigned)
    boot = machine.boot([harness.signed_image("SetupDriver.efi"), harness.signed_image("SetupTest.efi"), unsigned],
                        ["fs0:", "load UnsignedDriver.efi", "load SetupDriver.efi",
                         "SetupTest.efi SecureBoot SetupMode", "reset -s"], timeout=240)
    harness.run_app(boot)
    result = loads(boot)
    harness.check(result.get("SetupDriver.efi") == "Success", "the signed driver did not load: %r" % result, boot)
    harness.check(result.get("UnsignedDriver.efi") in ("Access Denied", "Security Violation"),
                  "the unsigned driver was not refused: %r" % result, boot)
    harness.check(harness.results(boot).get("FormsetHandleProtocol") == "FOUND",
                  "the signed driver did not start", boot)
    harness.check(variable(boot, "SecureBoot") == b"\x01" and variable(boot, "SetupMode") == b"\x00",
                  "Secure Boot is not on in user mode: SecureBoot=%r SetupMode=%r"
                  % (variable(boot, "SecureBoot"), variable(boot, "SetupMode")), boot)
    harness.check_ended(boot, 60, "the machine did not shut down")


if __name__ == "__main__":
    sys.exit(harness.main(test, secure_boot=True))
