#!/usr/bin/env python3
"""The firmware's own HII database holds the driver's five package lists:
each formset's list under its GUID (GetFormsetHiiHandle finds it) with our
forms package, our fourteen string packages and the vendor device path of
its handle; the strings-only list; and GetLanguages answers our fourteen
tags in order on each."""

import sys

import harness

FORMSETS = ["UefiDrivers", "Advanced", "Security", "Main"]


def test(machine):
    boot = machine.boot(harness.images("companion/SetupCompanion.efi", "SetupDriver.efi", "test_app/SetupTest.efi"),
                        ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "SetupTest.efi", "reset -s"])
    harness.run_app(boot)
    found = harness.results(boot)
    for name in FORMSETS:
        harness.check(found.get("HiiList:" + name) == "OK",
                      "package list of %s: %s" % (name, found.get("HiiList:" + name, "not checked")), boot)
        harness.check(found.get("Languages:" + name) == "OK",
                      "languages of %s: %s" % (name, found.get("Languages:" + name, "not checked")), boot)
    harness.check(found.get("HiiList:Strings") == "OK",
                  "strings-only package list: %s" % found.get("HiiList:Strings", "not checked"), boot)
    boot.wait_exit(30)


if __name__ == "__main__":
    sys.exit(harness.main(test))
