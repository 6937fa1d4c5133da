#!/usr/bin/env python3
"""Benchmark figures of the driver, each a ratio measured in one run.

  bench.py BUILD_DIR [--runs N] [--no-qemu]

- entry: instructions of SetupDriverEntry (the driver's own code, and all it
  calls) against one plain copy of the package bytes it registers into a
  buffer that is already there;
- config: ExtractConfig + RouteConfig of every varstore through the driver
  against the routing protocol's BlockToConfig + ConfigToBlock of the same
  bytes (refused unless both sides carried the same varstores);
- start-up: wall time of setup-sim to its first screen against an OVMF boot
  under QEMU to the same Main form (median of repeated runs);
- image: the PE32+ image's sections against its constant payload (strings and
  forms).

Instruction counts come from callgrind (repeatable for one binary and input);
wall times from whole processes, so only their ratio means anything. A missing
input (binary, image, forms or strings array) stops the run.
"""

import argparse
import os
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def require(path):
    """Path, or stop: a figure left without one of its inputs would mean
    something else than it says."""
    if not os.path.exists(path):
        sys.exit("bench.py: missing %s (build the bench preset first)" % path)
    return path


def callgrind(binary, mode, function):
    """Instructions executed inside `function` (inclusive) in one run, the
    part of them spent in the driver's own code (files under driver/), and
    what the program printed."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        printed = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                                  "--toggle-collect=" + function, binary, mode],
                                 check=True, capture_output=True, text=True).stdout
        total = None
        with open(out) as f:
            for line in f:
                if line.startswith("summary:") or line.startswith("totals:"):
                    total = int(line.split()[1])
        annotated = subprocess.run(["callgrind_annotate", "--threshold=100", "--auto=no", "--inclusive=no", out],
                                   check=True, capture_output=True, text=True).stdout
        own = 0
        for line in annotated.splitlines():
            m = re.match(r"\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(\S+):", line)
            if m and re.search(r"(^|/)driver/", m.group(2)):
                own += int(m.group(1).replace(",", ""))
    if total is None:
        raise RuntimeError("no callgrind totals for %s" % function)
    return total, own, printed


def served_stores(printed):
    """The varstore numbers each side of the config figure carried both ways,
    from bench_driver's "<side> served: ..." lines."""
    sides = {}
    for line in printed.splitlines():
        m = re.match(r"(driver|routing) served:(.*)$", line)
        if m:
            sides[m.group(1)] = set(int(n) for n in m.group(2).split())
    if set(sides) != {"driver", "routing"}:
        raise RuntimeError("bench_driver config printed no served varstores:\n" + printed)
    return sides["driver"], sides["routing"]


def pe_sections(path):
    """(name, virtual size, raw size) of each section of a PE32+ image."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise RuntimeError("%s is not a PE image" % path)
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional
    sections = []
    for i in range(count):
        name, vsize, _, rsize = struct.unpack_from("<8sIII", data, table + 40 * i)
        sections.append((name.rstrip(b"\0").decode(), vsize, rsize))
    return len(data), sections


def payload_bytes(build):
    """Length of the string package array and the four forms arrays."""
    total = 0
    gen = os.path.join(build, "generated", "content")
    for name in ("string_packages", "Main", "Security", "Advanced", "UefiDrivers"):
        with open(require(os.path.join(gen, name + ".bin")), "rb") as f:
            total += len(f.read())
    return total


def median_time(command, runs, env=None):
    times = []
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        times.append(time.monotonic() - start)
    return statistics.median(times)


def qemu_to_main_form(images):
    sys.path.insert(0, os.path.join(ROOT, "firmware", "qemu"))
    import run_qemu
    machine = run_qemu.Machine()
    try:
        start = time.monotonic()
        boot = machine.boot(images, ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "SetupLauncher.efi",
                                     "reset -s"])
        boot.wait_screen(r"Choose a menu", timeout=120)
        boot.press("enter")
        boot.wait_screen(r"Save Changes and Exit", timeout=120)
        elapsed = time.monotonic() - start
        boot.press("esc")
        boot.wait_screen(r"Choose a menu", timeout=60)
        boot.press("esc")
        boot.wait_exit(60)
        return elapsed
    finally:
        machine.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--no-qemu", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    bench = require(os.path.join(build, "tools", "bench", "bench_driver"))
    sim = os.path.join(build, "apps", "setup-sim", "setup-sim")
    images = os.path.join(build, "uefi", "firmware")
    efi = require(os.path.join(images, "SetupDriver.efi"))
    payload = payload_bytes(build)
    qemu_images = [os.path.join(images, n) for n in (
        "companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi")]
    if not args.no_qemu:
        for path in [sim] + qemu_images:
            require(path)

    print("%-52s %14s %14s %8s" % ("figure", "measured", "reference", "ratio"))

    entry, entry_own, _ = callgrind(bench, "entry", "SetupDriverEntry")
    copy, _, _ = callgrind(bench, "entry", "PlainPackageCopy")
    print("%-52s %14d %14d %8.2f" % ("entry point, driver's own code vs plain copy (Ir)", entry_own, copy,
                                       entry_own / copy))
    print("%-52s %14d %14d %8.2f" % ("entry point with the host HII database vs copy (Ir)", entry, copy, entry / copy))

    driver, driver_own, printed = callgrind(bench, "config", "DriverConfigRoundTrip")
    routing, _, _ = callgrind(bench, "config", "RoutingRoundTrip")
    # One run carries both sides; the ratio compares like with like only when
    # they carried the same varstores.
    via_driver, via_routing = served_stores(printed)
    if not via_driver or via_driver != via_routing:
        sys.exit("bench.py: the config figure's sides covered different varstores: driver %s, routing %s"
                 % (sorted(via_driver), sorted(via_routing)))
    print("%-52s %14d %14d %8.2f" % ("Extract+RouteConfig vs BlockToConfig+ConfigToBlock (Ir)", driver, routing,
                                       driver / routing))
    print("%-52s %14d %14s %8s" % ("  of which the driver's own code (Ir)", driver_own, "", ""))
    print("  both sides covered the same %d varstores" % len(via_driver))

    if not args.no_qemu:
        with tempfile.TemporaryDirectory() as tmp:
            nvram = os.path.join(tmp, "nv")
            sim_time = median_time([sim, "--once", "--nvram", nvram, "--keys", "", "--screen"], args.runs)
        qemu_runs = max(1, args.runs // 2)
        qemu = statistics.median(qemu_to_main_form(qemu_images) for _ in range(qemu_runs))
        print("%-52s %13.2fs %13.2fs %8.3f" % ("setup-sim first screen vs OVMF boot to Main (wall)", sim_time, qemu,
                                              sim_time / qemu))
    else:
        print("%-52s %14s" % ("setup-sim first screen vs OVMF boot to Main (wall)", "skipped (--no-qemu)"))

    size, sections = pe_sections(efi)
    print("%-52s %14d %14d %8.2f" % ("SetupDriver.efi file vs constant payload (bytes)", size, payload, size / payload))
    for name, vsize, rsize in sections:
        print("  %-50s %14d %14s %8s" % ("section " + name + " (file bytes)", rsize, "", ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
