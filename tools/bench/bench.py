#!/usr/bin/env python3
"""Benchmark figures of the driver, each a ratio measured in one run.

  bench.py BUILD_DIR [--runs N] [--no-qemu]

- entry: instructions of SetupDriverEntry (the driver's own code, and all it
  calls) against one plain copy of the package bytes it registers;
- config: ExtractConfig + RouteConfig of every varstore through the driver
  against the routing protocol's BlockToConfig + ConfigToBlock of the same
  bytes;
- start-up: wall time of setup-sim to its first screen against an OVMF boot
  under QEMU to the same Main form (median of repeated runs);
- image: the PE32+ image's sections against its constant payload (strings and
  forms).

Instruction counts come from callgrind (repeatable for one binary and input);
wall times from whole processes, so only their ratio means anything.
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


def callgrind(binary, mode, function):
    """Instructions executed inside `function` (inclusive) in one run, and
    the part of them spent in the driver's own code (files under driver/)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                        "--toggle-collect=" + function, binary, mode],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
    return total, own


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
    with open(os.path.join(gen, "string_packages.bin"), "rb") as f:
        total += len(f.read())
    for name in ("Main", "Security", "Advanced", "UefiDrivers"):
        path = os.path.join(gen, name + ".bin")
        if os.path.exists(path):
            with open(path, "rb") as f:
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
    bench = os.path.join(build, "tools", "bench", "bench_driver")

    print("%-52s %14s %14s %8s" % ("figure", "measured", "reference", "ratio"))

    entry, entry_own = callgrind(bench, "entry", "SetupDriverEntry")
    copy, _ = callgrind(bench, "entry", "PlainPackageCopy")
    print("%-52s %14d %14d %8.2f" % ("entry point, driver's own code vs plain copy (Ir)", entry_own, copy,
                                       entry_own / copy))
    print("%-52s %14d %14d %8.2f" % ("entry point with the host HII database vs copy (Ir)", entry, copy, entry / copy))

    driver, driver_own = callgrind(bench, "config", "DriverConfigRoundTrip")
    routing, _ = callgrind(bench, "config", "RoutingRoundTrip")
    print("%-52s %14d %14d %8.2f" % ("Extract+RouteConfig vs BlockToConfig+ConfigToBlock (Ir)", driver, routing,
                                       driver / routing))
    print("%-52s %14d %14s %8s" % ("  of which the driver's own code (Ir)", driver_own, "", ""))

    sim = os.path.join(build, "apps", "setup-sim", "setup-sim")
    images = os.path.join(build, "uefi", "firmware")
    if os.path.exists(sim) and not args.no_qemu:
        with tempfile.TemporaryDirectory() as tmp:
            nvram = os.path.join(tmp, "nv")
            sim_time = median_time([sim, "--once", "--nvram", nvram, "--keys", "", "--screen"], args.runs)
        qemu_runs = max(1, args.runs // 2)
        qemu = statistics.median(qemu_to_main_form([os.path.join(images, n) for n in (
            "companion/SetupCompanion.efi", "SetupDriver.efi", "launcher/SetupLauncher.efi")]) for _ in range(qemu_runs))
        print("%-52s %13.2fs %13.2fs %8.3f" % ("setup-sim first screen vs OVMF boot to Main (wall)", sim_time, qemu,
                                              sim_time / qemu))
    else:
        print("%-52s %14s" % ("setup-sim first screen vs OVMF boot to Main (wall)", "skipped"))

    size, sections = pe_sections(os.path.join(images, "SetupDriver.efi"))
    payload = payload_bytes(build)
    print("%-52s %14d %14d %8.2f" % ("SetupDriver.efi file vs constant payload (bytes)", size, payload, size / payload))
    for name, vsize, rsize in sections:
        print("  %-50s %14d %14s %8s" % ("section " + name + " (file bytes)", rsize, "", ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
