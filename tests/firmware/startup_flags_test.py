#!/usr/bin/env python3
"""The flag variables the driver writes when it starts, read back from the
firmware's variable store: all volatile (attributes 6), with the values the
companion's built-in machine gives them. The machine has not signalled that
set-up information is ready, so no password presence byte is set yet."""

import sys

import harness

BOOTSERVICE_RUNTIME = 6

# The companion's feature record (platform/components/install/default_config.h).
FEATURE_RECORD = [1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1]
# PlatformSupport byte <- feature record byte, for the bytes copied one to one.
SUPPORT_FROM_RECORD = {0: 6, 1: 7, 7: 8, 8: 0, 9: 1, 11: 2, 12: 3, 14: 4, 15: 5, 16: 9, 17: 10, 18: 11, 19: 12,
                       20: 13, 21: 14, 22: 15, 23: 16, 24: 17, 25: 18, 26: 19, 28: 20, 29: 21, 30: 22, 31: 23,
                       33: 25, 34: 26, 35: 27, 36: 29, 37: 30, 38: 31}
# The platform query of SMM answers 1 ("Clear Password Jumper" shown) into byte 27.
SMM_PLATFORM_QUERY = 1
# The machine-data gate of the built-in machine: machine data may be edited.
MACHINE_DATA_GATE = 1


def expected():
    support = bytearray(39)
    for to, source in SUPPORT_FROM_RECORD.items():
        support[to] = FEATURE_RECORD[source]
    support[27] = SMM_PLATFORM_QUERY
    security = bytearray(9)
    security[7] = MACHINE_DATA_GATE
    # SetupMemFlags byte 3 marks RAID mode (HddOptions byte 0 == 2).
    return {
        "PlatformSupport": bytes(support),
        "SetupMiscMemFlags": bytes(5),
        "SetupMemFlags": bytes(4),
        "SecurtiyMemFlags": bytes(security),
        "MudAndSysIdsDisplay": bytes(2),
        "RestoreApplyDisplay": bytes(4),
        "PwDisplay": bytes(2),
    }


def test(machine):
    flags = expected()
    boot = machine.boot(harness.images("companion/SetupCompanion.efi", "SetupDriver.efi", "test_app/SetupTest.efi"),
                        ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi",
                         "SetupTest.efi HddOptions " + " ".join(flags), "reset -s"])
    harness.run_app(boot)
    found = {name: (attributes, data) for name, attributes, data in harness.variables(boot)}
    harness.check(found.get("HddOptions", (None, None))[1] == bytes(2),
                  "HddOptions of the built-in machine is not in AHCI mode: %r" % (found.get("HddOptions"),), boot)
    for name, data in flags.items():
        attributes, got = found.get(name, (None, None))
        harness.check(attributes == BOOTSERVICE_RUNTIME, "%s: attributes %r, not 6" % (name, attributes), boot)
        harness.check(got == data, "%s: %s, expected %s" % (name, got.hex(" ") if got else got, data.hex(" ")), boot)
    boot.wait_exit(30)


if __name__ == "__main__":
    sys.exit(harness.main(test))
