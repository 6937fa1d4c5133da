#!/usr/bin/env python3
"""F9 then F10 in the firmware's own browser on the defaults probe's formset
(firmware/defaults_probe): the bytes saved show which default the browser
gives a one-of, numeric and checkbox question whose form marks none, and
what it does with suppressed, grayed and disabled ones. The host browser is
held to the same list (tests/platform/host/hii/defaults_probe_test.cpp)."""

import os
import sys

import harness

PREFIX = "DEFAULTSPROBE: "
EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "host", "hii",
                        "defaults_probe_expected.txt")


def expected():
    out = {}
    with open(EXPECTED, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip()
            if line and not line.startswith("#"):
                name, _, answer = line.partition(" ")
                out[name] = answer
    return out


def test(machine):
    boot = machine.boot(harness.images("defaults_probe/DefaultsProbe.efi"), ["fs0:", "DefaultsProbe.efi", "reset -s"])
    harness.wait_screen(boot, r"Numeric Def 5\s+\[20\]")
    boot.press("f9")
    harness.wait_screen(boot, r"Load default configuration")
    boot.press("y")
    harness.wait_screen(boot, r"Numeric Def 5\s+\[5\]")
    boot.press("f10")
    harness.wait_screen(boot, r"Save configuration changes")
    boot.press("y")
    boot.press("esc")
    harness.wait_log(boot, "(?m)^" + PREFIX + "END")
    got = {}
    for line in boot.lines(PREFIX):
        name, _, answer = line.partition(" ")
        got[name] = answer.strip()
    got.pop("END", None)
    harness.check(got == expected(), "the firmware saved otherwise: %r" % got, boot)
    harness.check_ended(boot, 30, "the machine did not shut down")


if __name__ == "__main__":
    sys.exit(harness.main(test))
