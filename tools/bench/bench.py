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
  forms);
- fill: instructions of the End-of-DXE System Information fill against those
  of the host string service's SetString calls it makes, and on OVMF the
  time-stamp counts over the installation of SetupInfoReadyProtocol (the
  fill) that the companion keeps (--before-driver IMAGE: also of another
  SetupDriver.efi, for a before/after pair);
- growth: setup-sim's first screen (start, fill, first form) and the
  defaults actions with 0, 10 and 50 other drivers' package lists of about
  100 KB each registered beside ours, and how the cost per foreign byte
  changes between the two steps (1.00: linear).

Instruction counts come from callgrind (repeatable for one binary and input);
wall times from whole processes, so only their ratio means anything. A missing
input (binary, image, forms or strings array) stops the run.
"""

import argparse
import os
import re
import shutil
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


def callgrind_inclusive(command, functions):
    """One run under callgrind collecting everything: the inclusive
    instruction count of each named function (0 when it never ran), and the
    program's standard output."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + command,
                             check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        annotated = subprocess.run(["callgrind_annotate", "--threshold=100", "--auto=no", "--inclusive=yes", out],
                                   check=True, capture_output=True, text=True).stdout
    counts = {}
    for name in functions:
        # "file:function(args) [binary]" or, for C names, "file:function [binary]"
        pattern = re.compile(r"[:]" + re.escape(name) + r"(\(| \[)")
        counts[name] = 0
        for line in annotated.splitlines():
            count = re.match(r"\s*([\d,]+)\s", line)
            if count and pattern.search(line):
                counts[name] = max(counts[name], int(count.group(1).replace(",", "")))
    return counts, run.stdout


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


# The companion's record of the SetupInfoReadyProtocol installation.
TIMING_VARIABLE = ("SetupInfoReadyCycles", "3C1D5A2E-7B64-4F0E-9D21-6A58E30FB497")


def fill_cycles(log):
    """(counts over the installation, counts over 10 ms) from the dmpstore
    dump of the companion's timing variable in a console log, or None."""
    at = log.find(TIMING_VARIABLE[0] + "' DataSize")
    if at < 0:
        return None
    data = []
    for line in log[at:].splitlines()[1:4]:
        m = re.match(r"\s*[0-9A-Fa-f]{8}:((?:\s+[0-9A-Fa-f]{2}(?:-[0-9A-Fa-f]{2})?)+)", line)
        if not m:
            break
        data += [int(b, 16) for b in re.findall(r"[0-9A-Fa-f]{2}", m.group(1))]
    if len(data) < 16:
        return None
    return struct.unpack_from("<QQ", bytes(data[:16]))


def qemu_to_main_form(images):
    """Seconds from QEMU's start to the Main form, and the fill's counts."""
    sys.path.insert(0, os.path.join(ROOT, "firmware", "qemu"))
    import run_qemu
    machine = run_qemu.Machine()
    try:
        start = time.monotonic()
        boot = machine.boot(images, ["fs0:", "load SetupCompanion.efi", "load SetupDriver.efi", "SetupLauncher.efi",
                                     "dmpstore %s -guid %s" % TIMING_VARIABLE, "reset -s"])
        boot.wait_screen(r"Choose a menu", timeout=120)
        boot.press("enter")
        boot.wait_screen(r"Save Changes and Exit", timeout=120)
        elapsed = time.monotonic() - start
        boot.press("esc")
        boot.wait_screen(r"Choose a menu", timeout=60)
        boot.press("esc")
        boot.wait_exit(60)
        return elapsed, fill_cycles(boot.plain_log())
    finally:
        machine.close()


def fill_figures(bench):
    counts, _ = callgrind_inclusive([bench, "fill"], ["FillSystemInformation", "StrSetString"])
    fill, set_string = counts["FillSystemInformation"], counts["StrSetString"]
    print("%-52s %14d %14d %8.2f" % ("End-of-DXE fill vs the SetString calls it makes (Ir)", fill, set_string,
                                       fill / set_string if set_string else float("nan")))
    print("%-52s %14d %14s %8s" % ("  the fill's own overhead (Ir)", fill - set_string, "", ""))


GROWTH_FUNCTIONS = ["FirstScreen", "FillSystemInformation", "DefaultsActions", "BenchSaveCustomDefaults",
                    "BenchApplyCustomDefaults", "BenchApplyFactoryDefaults", "BenchRestoreSecurityDefaults",
                    "EnumerateFormsetVarstores"]


def growth_figures(bench, steps=(0, 10, 50)):
    runs = {}
    for n in steps:
        counts, out = callgrind_inclusive([bench, "growth", str(n)], GROWTH_FUNCTIONS)
        m = re.search(r"foreign bytes (\d+)", out)
        runs[n] = (counts, int(m.group(1)) if m else 0)
    print("growth with other drivers' package lists (Ir; per foreign KB between steps; step 2 / step 1)")
    print("  %-30s" % "" + "".join("%14s" % ("%d lists" % n) for n in steps) + "%12s%12s%8s" % (
        "KB 1", "KB 2", "ratio"))
    a, b, c = steps
    bytes_a, bytes_b, bytes_c = (runs[n][1] for n in steps)
    for name in GROWTH_FUNCTIONS:
        values = [runs[n][0][name] for n in steps]
        first = (values[1] - values[0]) * 1024 / max(1, bytes_b - bytes_a)
        second = (values[2] - values[1]) * 1024 / max(1, bytes_c - bytes_b)
        ratio = second / first if first > 0 else float("nan")
        print("  %-30s" % name + "".join("%14d" % v for v in values) + "%12.0f%12.0f%8.2f" % (first, second, ratio))
    print("  %-30s" % "foreign bytes" + "".join("%14d" % runs[n][1] for n in steps))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--no-qemu", action="store_true")
    parser.add_argument("--no-growth", action="store_true", help="leave out the growth figures (slow)")
    parser.add_argument("--before-driver", help="another SetupDriver.efi whose fill on OVMF is timed as well")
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
        boots = [qemu_to_main_form(qemu_images) for _ in range(qemu_runs)]
        qemu = statistics.median(t for t, _ in boots)
        print("%-52s %13.2fs %13.2fs %8.3f" % ("setup-sim first screen vs OVMF boot to Main (wall)", sim_time, qemu,
                                              sim_time / qemu))
        print("%-52s %13.2fs %13.3fs %8.0f" % ("  OVMF boot to Main vs setup-sim (times faster)", qemu, sim_time,
                                              qemu / sim_time))
        cycles = [c for _, c in boots if c]
        if cycles:
            fill = statistics.median(c[0] for c in cycles)
            rate = statistics.median(c[1] for c in cycles) / 10.0  # counts per ms
            print("%-52s %14d %13.1fms %8s" % ("OVMF SetupInfoReady fill (TSC counts; time)", fill, fill / rate, ""))
            if args.before_driver:
                with tempfile.TemporaryDirectory() as tmp:
                    driver = os.path.join(tmp, "SetupDriver.efi")  # the shell loads it by this name
                    shutil.copyfile(args.before_driver, driver)
                    before = [qemu_to_main_form([os.path.join(images, "companion/SetupCompanion.efi"), driver,
                                                 os.path.join(images, "launcher/SetupLauncher.efi")])[1]
                              for _ in range(qemu_runs)]
                before = [c for c in before if c]
                if before:
                    old = statistics.median(c[0] for c in before)
                    old_rate = statistics.median(c[1] for c in before) / 10.0
                    print("%-52s %13.1fms %13.1fms %8.2f" % ("  OVMF fill, this driver vs the --before-driver (time)",
                                                             fill / rate, old / old_rate,
                                                             (fill / rate) / (old / old_rate)))
        else:
            print("%-52s %14s" % ("OVMF SetupInfoReady fill (TSC counts)", "not reported"))
    else:
        print("%-52s %14s" % ("setup-sim first screen vs OVMF boot to Main (wall)", "skipped (--no-qemu)"))

    fill_figures(bench)
    if not args.no_growth:
        growth_figures(bench)

    size, sections = pe_sections(efi)
    print("%-52s %14d %14d %8.2f" % ("SetupDriver.efi file vs constant payload (bytes)", size, payload, size / payload))
    print("%-52s %14d %14d %8.2f" % ("  file bytes beyond the payload vs 64 KiB", size - payload, 65536,
                                       (size - payload) / 65536))
    for name, vsize, rsize in sections:
        print("  %-50s %14d %14s %8s" % ("section " + name + " (file bytes)", rsize, "", ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
