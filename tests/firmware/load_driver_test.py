#!/usr/bin/env python3
"""The UEFI shell loads the companion driver and the Setup driver; the test
app finds the companion's control protocol and the built-in machine's
variables, and FormsetHandleProtocol, which the Setup driver installs."""

import sys

import harness


def test(machine):
    boot = machine.boot(harness.images("companion/SetupCompanion.efi", "SetupDriver.efi", "test_app/SetupTest.efi"),
                        ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "SetupTest.efi", "reset -s"])
    harness.run_app(boot)
    harness.check_loaded(boot, "SetupCompanion.efi")
    harness.check_loaded(boot, "SetupDriver.efi")
    found = harness.results(boot)
    harness.check(found.get("CompanionControlProtocol") == "FOUND", "CompanionControlProtocol is not installed", boot)
    harness.check(found.get("ProfileVariables", "").startswith("OK"),
                  "a variable of the built-in machine is missing or has other attributes or size", boot)
    harness.check(found.get("FormsetHandleProtocol") == "FOUND", "FormsetHandleProtocol is not installed", boot)
    harness.check(found.get("GetFormsetHiiHandle(unknown)") == "NULL",
                  "GetFormsetHiiHandle answers a handle for a GUID that names no formset", boot)
    boot.wait_exit(30)


if __name__ == "__main__":
    sys.exit(harness.main(test))
