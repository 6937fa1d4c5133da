#!/usr/bin/env python3
"""The firmware's own HII database, string and config-routing protocols answer
the HII probe (firmware/hii_probe) as the expected list says; the host
emulation is held to the same list (tests/platform/host/hii/hii_probe_test.cpp).
Answers that are known to differ are listed in KNOWN_DIFFERENCES."""

import os
import sys

import harness

PREFIX = "HIIPROBE: "
EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "host", "hii",
                        "hii_probe_expected.txt")

# name -> what this firmware answers where the host deliberately answers otherwise.
KNOWN_DIFFERENCES = {
    # A VALUE shorter than its WIDTH: the firmware fills the rest from beyond
    # its own copy of the value (pool fill bytes); the host writes zeros.
    "c2b_short_value": "ok size 3 at H+1b block ab01afaf09090909",
    # WIDTH=0 at OFFSET=0: the firmware's "index of the last byte written"
    # wraps to all ones; the host answers 0.
    "c2b_width0": "ok size ffffffffffffffff at H+1a block 0909090909090909",
}


def expected():
    out = {}
    with open(EXPECTED, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip()
            if not line or line.startswith("#"):
                continue
            name, _, answer = line.partition(" ")
            out[name] = answer
    return out


def test(machine):
    boot = machine.boot(harness.images("hii_probe/HiiProbe.efi"), ["fs0:", "HiiProbe.efi", "reset -s"])
    harness.wait_log(boot, "(?m)^" + PREFIX + "END")
    want = expected()
    got = {}
    for line in boot.lines(PREFIX):
        name, _, answer = line.partition(" ")
        got[name] = answer.strip()
    got.pop("END", None)
    wrong = []
    for name, answer in want.items():
        firmware = KNOWN_DIFFERENCES.get(name, answer)
        if got.get(name) != firmware:
            wrong.append("%s: expected %r, firmware %r" % (name, firmware, got.get(name)))
    for name in got:
        if name not in want:
            wrong.append("%s: not expected (%r)" % (name, got[name]))
    harness.check(not wrong, "the firmware answered otherwise:\n  " + "\n  ".join(wrong), boot)
    harness.check_ended(boot, 30, "the machine did not shut down after the probe")


if __name__ == "__main__":
    sys.exit(harness.main(test))
