#!/usr/bin/env python3
"""Clear TPM on a TPM device without the physical-presence region (QEMU's
tpm-tis with ppi=off): the companion finds no request interface in the
firmware and clears the TPM itself at the next start (TPM2_Clear under the
lockout hierarchy), says so and takes the request back; no restart and no
question on the console. The TPM's reset count starts again from zero."""

import sys

import harness
from tpm_clear_test import IMAGES, LOAD, STATE, choose_clear, clear_byte, tpm_state


def test(machine):
    images = harness.images(*IMAGES)
    before = choose_clear(machine, images)

    boot = machine.boot(images, LOAD + [STATE, "reset -s"], timeout=120)
    harness.wait_log(boot, r"TPM cleared\.")
    _, after, _ = tpm_state(boot)
    log = boot.plain_log()
    harness.check("Press F12" not in log and "restarting" not in log, "the request went to the firmware", boot)
    harness.check(after == 0, "reset count after the clear: %r (before: %r)" % (after, before), boot)
    harness.check(clear_byte(boot) == 0, "the request was not taken back", boot)
    harness.check_ended(boot, 60, "the machine did not shut down")


if __name__ == "__main__":
    sys.exit(harness.main(test, tpm=True, tpm_ppi=False))
