#!/usr/bin/env python3
"""Config requests through the firmware's own routing protocol reach the
driver's ExtractConfig and RouteConfig (the header's PATH is the device path
of the formset's handle): VO_BootOptions is read; a changed byte is written
under the variable's old attributes (non-volatile VO_BootOptions, volatile
PlatformSupport); an unchanged configuration writes nothing; a configuration
for FactoryConfigFlags is accepted and leaves the variable alone. A request of
the header alone in upper case, which the routing protocol passes on as it
is, is answered with every byte of the varstore.

Whether an unchanged configuration wrote is seen on BuildId: the driver
stores it through SMM, which rewrites the whole text slot, so a byte planted
behind the text's end survives only when nothing was stored."""

import re
import sys

import harness

PLANTED = 0x30  # a BuildId byte behind the text's end, inside its slot

COMMANDS = [
    "VO_BootOptions", "extract:Advanced:VO_BootOptions:6", "extractheader:Advanced:VO_BootOptions",
    "route:Advanced:VO_BootOptions:3:1", "VO_BootOptions",
    "PlatformSupport", "route:Advanced:PlatformSupport:2:1", "PlatformSupport",
    "BuildId", "put:BuildId:%x:55" % PLANTED, "BuildId",
    "route:Main:BuildId:0:52", "BuildId",  # 0x52: "R", the built-in machine's first byte
    "route:Main:BuildId:0:53", "BuildId",
    "FactoryConfigFlags", "route:Advanced:FactoryConfigFlags:0:5", "FactoryConfigFlags",
]


def test(machine):
    commands = " ".join(COMMANDS)
    boot = machine.boot(harness.images("companion/SetupCompanion.efi", "SetupDriver.efi", "test_app/SetupTest.efi"),
                        ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "SetupTest.efi " + commands,
                         "reset -s"])
    harness.run_app(boot)
    var = harness.variables(boot)
    harness.check(len(var) == 10 and all(a is not None for _, a, _ in var), "a variable cannot be read: %r" % var, boot)
    (_, boot_attributes, boot_before), (_, boot_attributes_after, boot_after) = var[0], var[1]
    (_, support_attributes, support_before), (_, support_attributes_after, support_after) = var[2], var[3]
    build_id = [data for _, _, data in var[4:8]]
    (_, _, flags_before), (_, _, flags_after) = var[8], var[9]

    routes = [line.split(" ")[1:] for line in harness.app_lines(boot, "Route:")]
    harness.check(len(routes) == 5 and all(r[0] == "status=0x0" for r in routes),
                  "RouteConfig did not succeed: %r" % routes, boot)

    # ExtractConfig: the driver's block first; the firmware appends the
    # forms' default stores (ALTCFG) to the answer.
    extract = (harness.app_lines(boot, "Extract:") or [""])[0]
    m = re.match(r"VO_BootOptions status=0x0 progress=0x[0-9A-F]+ results=(GUID=[0-9a-f]+&NAME=[0-9a-f]+&PATH=[0-9a-f]+)"
                 r"&OFFSET=0000&WIDTH=0006&VALUE=([0-9a-f]{12})(&|$)", extract)
    harness.check(m, "ExtractConfig of VO_BootOptions: %r" % extract, boot)
    harness.check(bytes.fromhex(m.group(2))[::-1] == boot_before,
                  "ExtractConfig read %s, the variable holds %s" % (m.group(2), boot_before.hex()), boot)
    whole = (harness.app_lines(boot, "Extract:")[1:] or [""])[0]
    m = re.match(r"VO_BootOptions status=0x0 progress=0x[0-9A-F]+ results=GUID=[0-9a-fA-F]+&NAME=[0-9a-fA-F]+"
                 r"&PATH=[0-9a-fA-F]+&OFFSET=0+&WIDTH=0*6&VALUE=([0-9a-f]{12})(&|$)", whole)
    harness.check(m and bytes.fromhex(m.group(1))[::-1] == boot_before,
                  "a header-only ExtractConfig did not answer the whole varstore: %r" % whole, boot)

    # A changed byte is written, the other bytes and the attributes stay.
    harness.check(boot_before[3] == 0 and boot_after == boot_before[:3] + b"\x01" + boot_before[4:],
                  "VO_BootOptions %s -> %s" % (boot_before.hex(), boot_after.hex()), boot)
    harness.check(boot_attributes == boot_attributes_after == 7,
                  "VO_BootOptions attributes %#x -> %#x" % (boot_attributes, boot_attributes_after), boot)
    harness.check(support_before[2] == 0 and support_after == support_before[:2] + b"\x01" + support_before[3:],
                  "PlatformSupport %s -> %s" % (support_before.hex(), support_after.hex()), boot)
    harness.check(support_attributes == support_attributes_after == 6,
                  "PlatformSupport attributes %#x -> %#x" % (support_attributes, support_attributes_after), boot)

    # Unchanged: nothing stored, the planted byte is still there; changed: stored.
    planted, unchanged, stored = build_id[1:]
    harness.check(build_id[0][0] == 0x52 and planted[PLANTED] == 0x55,
                  "BuildId could not be prepared: %s" % planted.hex(), boot)
    harness.check(unchanged == planted, "an unchanged RouteConfig rewrote BuildId: %s" % unchanged.hex(), boot)
    harness.check(stored[0] == 0x53 and stored[PLANTED] == 0 and stored[2:PLANTED] == planted[2:PLANTED],
                  "a changed BuildId was not stored as a whole slot: %s" % stored.hex(), boot)

    harness.check(flags_after == flags_before and flags_before[0] != 5,
                  "FactoryConfigFlags %s -> %s" % (flags_before.hex(), flags_after.hex()), boot)
    harness.check_ended(boot, 30, "the machine did not shut down after the test app")


if __name__ == "__main__":
    sys.exit(harness.main(test))
