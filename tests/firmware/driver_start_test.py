#!/usr/bin/env python3
"""One boot in which the UEFI shell loads the companion driver and the Setup
driver and the test app reports what they left in the firmware, checked
against one table of expected result lines:

- the companion's control protocol and the built-in machine's variables, and
  FormsetHandleProtocol, which the Setup driver installs;
- the firmware's own HII database holds the driver's five package lists: each
  formset's list under its GUID (GetFormsetHiiHandle finds it) with our forms
  package, our fourteen string packages and the vendor device path of its
  handle; the strings-only list; and GetLanguages answers our fourteen tags in
  order on each;
- the flag variables the driver writes when it starts, read back from the
  firmware's variable store: with the size and attributes the variables
  description (setup_variables.def) gives them, and the bytes the host
  emulation's driver writes for the same built-in machine (profile_tool
  variables). The machine has not signalled that set-up information is
  ready, so no password presence byte is set yet."""

import os
import re
import subprocess
import sys

import harness

DEF_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "driver", "content",
                        "setup_variables.def")

# The flag variables the driver writes at start, and HddOptions, which it reads.
FLAG_VARIABLES = ["PlatformSupport", "SetupMiscMemFlags", "SetupMemFlags", "SecurtiyMemFlags",
                  "MudAndSysIdsDisplay", "RestoreApplyDisplay", "PwDisplay"]

# Result line of the test app -> (pattern its value must match, what it shows).
EXPECTED = {
    "CompanionControlProtocol": ("FOUND", "the companion's control protocol is installed"),
    "ProfileVariables": ("OK.*", "every variable of the built-in machine exists with its attributes and size"),
    "FormsetHandleProtocol": ("FOUND", "FormsetHandleProtocol is installed"),
    "GetFormsetHiiHandle(unknown)": ("NULL", "GetFormsetHiiHandle answers no handle for a GUID that names no formset"),
    "HiiList:Strings": ("OK", "the strings-only package list is in the database"),
}
for formset in ["UefiDrivers", "Advanced", "Security", "Main"]:
    EXPECTED["HiiList:" + formset] = ("OK", "the package list of %s is in the database" % formset)
    EXPECTED["Languages:" + formset] = ("OK", "GetLanguages answers our fourteen tags on %s" % formset)


def described_variables():
    """name -> (size, attributes) of the "variable" rows of setup_variables.def."""
    rows = {}
    with open(DEF_FILE) as f:
        for line in f:
            m = re.match(r"variable\s+(\S+)\s+\S+\s+(\d+)\s+(\d+)\s*$", line)
            if m:
                rows[m.group(1)] = (int(m.group(2)), int(m.group(3)))
    return rows


def host_variables(names):
    """The variables as the host emulation's driver writes them on the built-in machine."""
    printed = subprocess.run([harness.profile_tool(), "variables"] + names, check=True,
                             capture_output=True, text=True).stdout
    found = {}
    for line in printed.splitlines():
        m = re.match(r"Var:(\S+) attributes=(0x[0-9A-F]+) data=([0-9a-f ]*)$", line)
        if m:
            found[m.group(1)] = (int(m.group(2), 16), bytes.fromhex(m.group(3)))
    return found


def test(machine):
    described = described_variables()
    on_host = host_variables(FLAG_VARIABLES + ["HddOptions"])
    boot = machine.boot(harness.images("companion/SetupCompanion.efi", "SetupDriver.efi", "test_app/SetupTest.efi"),
                        ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi",
                         "SetupTest.efi HddOptions " + " ".join(FLAG_VARIABLES), "reset -s"])
    harness.run_app(boot)
    harness.check_loaded(boot, "SetupCompanion.efi")
    harness.check_loaded(boot, "SetupDriver.efi")

    found = harness.results(boot)
    for name, (pattern, what) in EXPECTED.items():
        harness.check(re.fullmatch(pattern, found.get(name, "")),
                      "%s: %s is %r" % (what, name, found.get(name, "not reported")), boot)

    variables = {name: (attributes, data) for name, attributes, data in harness.variables(boot)}
    # The built-in machine's HddOptions is in AHCI mode, so SetupMemFlags byte 3 (RAID) stays 0.
    harness.check(variables.get("HddOptions", (None, None))[1] == on_host["HddOptions"][1],
                  "HddOptions: %r, on the host %r" % (variables.get("HddOptions"), on_host["HddOptions"]), boot)
    for name in FLAG_VARIABLES:
        size, attributes = described[name]
        got_attributes, got = variables.get(name, (None, None))
        harness.check(got_attributes == attributes, "%s: attributes %r, not %d" % (name, got_attributes, attributes),
                      boot)
        harness.check(got is not None and len(got) == size, "%s: %r, not %d bytes" % (name, got, size), boot)
        harness.check(got == on_host[name][1], "%s: %s, on the host %s" % (name, got.hex(" "), on_host[name][1].hex(" ")),
                      boot)
    harness.check_ended(boot, 30, "the machine did not shut down after the test app")


if __name__ == "__main__":
    sys.exit(harness.main(test))
