#!/usr/bin/env python3
"""The UEFI shell loads the Setup driver, and the test app finds
FormsetHandleProtocol, which the driver's entry point installs."""

import sys

import harness


def test(machine):
    boot = machine.boot([harness.image("SetupDriver.efi"), harness.image("test_app/SetupTest.efi")],
                        ["fs0:", "load SetupDriver.efi", "SetupTest.efi", "reset -s"])
    harness.run_app(boot)
    harness.check_loaded(boot, "SetupDriver.efi")
    found = harness.results(boot)
    harness.check(found.get("FormsetHandleProtocol") == "FOUND", "FormsetHandleProtocol is not installed", boot)
    harness.check(found.get("GetFormsetHiiHandle(unknown)") == "NULL",
                  "GetFormsetHiiHandle answers a handle for a GUID that names no formset", boot)
    boot.wait_exit(30)


if __name__ == "__main__":
    sys.exit(harness.main(test))
