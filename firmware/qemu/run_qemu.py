#!/usr/bin/env python3
"""Boots our PE32+ images on OVMF under QEMU and reads the serial console.

Used as a library by the firmware tests and as a command:

    run_qemu.py --image build/uefi/firmware/SetupDriver.efi --startup 'load fs0:\\SetupDriver.efi'
    run_qemu.py --interactive --image ... --startup ...

Each boot gets a FAT folder (the images and a startup.nsh that the UEFI shell
runs) and a copy of the firmware's variable store. A `Machine` keeps its
variable store between boots, so a second boot sees what the first one wrote
(a reset ends QEMU because it runs with -no-reboot).

The console is a 100 x 31 PC-ANSI terminal. `Screen` replays the stream onto a
grid so that a test reads what a person would see; `plain_log` is the same
stream without escape sequences, for logs and for the lines a test app prints.
"""

import argparse
import ctypes
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import terminal_bridge

SCREEN_COLUMNS = 100
SCREEN_ROWS = 31

# Keys as the firmware's PC-ANSI terminal decodes them on the serial input.
KEYS = {
    "up": b"\x1b[A",
    "down": b"\x1b[B",
    "right": b"\x1b[C",
    "left": b"\x1b[D",
    "home": b"\x1b[H",
    "end": b"\x1b[F",
    "pgup": b"\x1b[I",
    "pgdn": b"\x1b[G",
    "f9": b"\x1b[U",
    "f10": b"\x1b[V",
    "enter": b"\r",
    "space": b" ",
    "backspace": b"\x08",
    "esc": b"\x1b",
}

# A lone ESC is only taken as the Esc key once the terminal has waited long
# enough to be sure no sequence follows it.
ESC_SETTLE_SECONDS = 2.5

# The shell counts down before it runs startup.nsh.
COUNTDOWN_MARKER = "seconds to skip startup.nsh"

# The firmware prints this when a processor exception stops a driver; it then hangs.
EXCEPTION_MARKER = re.compile(r"!!!! (X64|IA32) Exception Type")


class FirmwareError(Exception):
    """A boot did not behave: timeout, processor exception, missing files."""


def _dpkg_files(package):
    try:
        out = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=False).stdout
    except OSError:
        return []
    return [line.strip() for line in out.splitlines() if line.strip()]


def _find_volumes(code_name, vars_name, code_env, vars_env, folders):
    """Returns (code, vars): the environment's paths, else the files the ovmf
    package installed, then the files of that name in folders."""
    code = os.environ.get(code_env)
    variables = os.environ.get(vars_env)
    if code and variables:
        return code, variables
    candidates = _dpkg_files("ovmf")
    for folder in folders:
        candidates += [os.path.join(folder, n) for n in (code_name, vars_name)]

    def pick(name):
        for path in candidates:
            if os.path.basename(path) == name and os.path.isfile(path):
                return path
        return None

    code = code or pick(code_name)
    variables = variables or pick(vars_name)
    if not code or not variables:
        raise FirmwareError("%s / %s not found: install the ovmf package (scripts/install-deps) or set %s and %s"
                            % (code_name, vars_name, code_env, vars_env))
    return code, variables


def find_firmware():
    """Returns (code, vars) paths of the 4 MiB firmware volumes.
    SETUP_OVMF_CODE / SETUP_OVMF_VARS override."""
    return _find_volumes("OVMF_CODE_4M.fd", "OVMF_VARS_4M.fd", "SETUP_OVMF_CODE", "SETUP_OVMF_VARS",
                         ("/usr/share/OVMF", "/usr/share/ovmf", "/usr/share/qemu"))


def find_secure_boot_firmware():
    """Returns (code, vars) of the secure-boot build: the firmware that
    verifies images (it needs SMM) and a variable template with the test key
    enrolled as PK, KEK and db. SETUP_OVMF_SECBOOT_CODE /
    SETUP_OVMF_SECBOOT_VARS override."""
    return _find_volumes("OVMF_CODE_4M.secboot.fd", "OVMF_VARS_4M.snakeoil.fd", "SETUP_OVMF_SECBOOT_CODE",
                         "SETUP_OVMF_SECBOOT_VARS", ("/usr/share/OVMF", "/usr/share/ovmf"))


def find_qemu():
    qemu = os.environ.get("SETUP_QEMU") or shutil.which("qemu-system-x86_64")
    if not qemu:
        raise FirmwareError("qemu-system-x86_64 not found: install qemu-system-x86 (scripts/install-deps)")
    return qemu


def _cp437(byte):
    return bytes([byte]).decode("cp437")


class Console:
    """Replays the terminal stream onto a screen grid and a plain log.

    Understands what the firmware sends: printable ASCII, CP437 bytes (box
    drawing), CR, LF, backspace, and CSI sequences, of which cursor position
    (H), clear screen (2J) and erase to end of line (K) change the grid;
    colours and modes are ignored.
    """

    def __init__(self):
        self.grid = [[" "] * SCREEN_COLUMNS for _ in range(SCREEN_ROWS)]
        # Colour of each cell as (foreground, background, bold) from the SGR
        # sequences; None for a colour never set.
        self.attr = (None, None, False)
        self.attrs = [[self.attr] * SCREEN_COLUMNS for _ in range(SCREEN_ROWS)]
        self.row = 0
        self.col = 0
        self._plain = []
        self._plain_at_line_start = True
        self._state = "text"
        self._csi = bytearray()

    # Screen operations.
    def _scroll(self):
        self.grid.pop(0)
        self.grid.append([" "] * SCREEN_COLUMNS)
        self.attrs.pop(0)
        self.attrs.append([self.attr] * SCREEN_COLUMNS)

    def _newline(self):
        if self.row == SCREEN_ROWS - 1:
            self._scroll()
        else:
            self.row += 1

    def _put(self, ch):
        if self.col >= SCREEN_COLUMNS:
            self.col = 0
            self._newline()
        self.grid[self.row][self.col] = ch
        self.attrs[self.row][self.col] = self.attr
        self.col += 1

    def _plain_break(self):
        if not self._plain_at_line_start:
            self._plain.append("\n")
            self._plain_at_line_start = True

    def _csi_done(self, final):
        params = self._csi.decode("ascii", "replace")
        if final == "H" or final == "f":
            parts = [p for p in params.split(";")]
            try:
                r = int(parts[0]) if parts and parts[0] else 1
                c = int(parts[1]) if len(parts) > 1 and parts[1] else 1
            except ValueError:
                return
            row = min(max(r, 1), SCREEN_ROWS) - 1
            col = min(max(c, 1), SCREEN_COLUMNS) - 1
            # The log starts a new line unless the cursor only moves on
            # along the row it is writing (the shell's echo does that).
            if row != self.row or col < self.col:
                self._plain_break()
            self.row, self.col = row, col
        elif final == "J":
            if params in ("2", "3"):
                self.grid = [[" "] * SCREEN_COLUMNS for _ in range(SCREEN_ROWS)]
                self.attrs = [[self.attr] * SCREEN_COLUMNS for _ in range(SCREEN_ROWS)]
                self._plain_break()
        elif final == "K":
            for c in range(self.col, SCREEN_COLUMNS):
                self.grid[self.row][c] = " "
                self.attrs[self.row][c] = self.attr
        elif final == "A":
            self.row = max(self.row - int(params or 1), 0)
        elif final == "B":
            self.row = min(self.row + int(params or 1), SCREEN_ROWS - 1)
        elif final == "C":
            self.col = min(self.col + int(params or 1), SCREEN_COLUMNS - 1)
        elif final == "D":
            self.col = max(self.col - int(params or 1), 0)
        elif final == "m":
            fg, bg, bold = self.attr
            for p in (params or "0").split(";"):
                n = int(p) if p.isdigit() else 0
                if n == 0:
                    fg, bg, bold = None, None, False
                elif n == 1:
                    bold = True
                elif 30 <= n <= 37:
                    fg = n - 30
                elif 40 <= n <= 47:
                    bg = n - 40
            self.attr = (fg, bg, bold)
        # Modes (h/l) and anything else change nothing we read.

    def feed(self, data):
        for byte in data:
            if self._state == "esc":
                if byte == 0x5B:  # '['
                    self._state = "csi"
                    self._csi = bytearray()
                else:
                    self._state = "text"
                continue
            if self._state == "csi":
                if 0x40 <= byte <= 0x7E:
                    self._state = "text"
                    try:
                        self._csi_done(chr(byte))
                    except ValueError:
                        pass
                elif len(self._csi) < 32:
                    self._csi.append(byte)
                else:
                    self._state = "text"
                continue
            if byte == 0x1B:
                self._state = "esc"
            elif byte == 0x0D:
                self.col = 0
            elif byte == 0x0A:
                self._newline()
                self._plain.append("\n")
                self._plain_at_line_start = True
            elif byte == 0x08:
                self.col = max(self.col - 1, 0)
                if self._plain and not self._plain_at_line_start:
                    self._plain.pop()
            elif byte >= 0x20:
                ch = chr(byte) if byte < 0x80 else _cp437(byte)
                self._put(ch)
                self._plain.append(ch)
                self._plain_at_line_start = False

    def screen_lines(self):
        return ["".join(r).rstrip() for r in self.grid]

    def text_in(self, predicate):
        """Per row, the text of the cells whose colour satisfies predicate
        (runs of other cells become single spaces), for rows that have any."""
        out = []
        for r in range(SCREEN_ROWS):
            text = "".join(ch if predicate(a) else "\0" for ch, a in zip(self.grid[r], self.attrs[r]))
            text = re.sub("\0+", " ", text).strip()
            if text:
                out.append((r, text))
        return out

    def selected(self):
        """The statement the form browser has selected: the text it draws
        light gray on black (the others are black on light gray) between the
        title frame and the key-help frame. None when there is none."""
        rows = ["".join(r) for r in self.grid]
        tops = [i for i, r in enumerate(rows) if r.startswith("\u250c")]
        bottoms = [i for i, r in enumerate(rows) if r.startswith("\u2514")]
        if not tops or not bottoms:
            return None
        first, last = bottoms[0], tops[-1]
        parts = [t for r, t in self.text_in(lambda a: a[0] == 7 and a[1] == 0) if first < r < last]
        return " ".join(parts) if parts else None

    def selected_rows(self):
        """The screen rows on which the form browser draws its selection."""
        rows = ["".join(r) for r in self.grid]
        tops = [i for i, r in enumerate(rows) if r.startswith("\u250c")]
        bottoms = [i for i, r in enumerate(rows) if r.startswith("\u2514")]
        if not tops or not bottoms:
            return []
        return [r for r, _ in self.text_in(lambda a: a[0] == 7 and a[1] == 0) if bottoms[0] < r < tops[-1]]

    def screen_text(self):
        return "\n".join(self.screen_lines())

    def plain_log(self):
        return "".join(self._plain)



def _die_with_parent():
    """In the QEMU child: end with the harness, also when the harness itself
    is killed (a test runner's timeout), so that no machine is left running."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, 9)


class Boot:
    """One run of QEMU: started by Machine.boot(), ended by QEMU exiting,
    by stop(), by a processor exception, or by the hard timeout."""

    def __init__(self, command, workdir, timeout, log_path, skip_countdown=True, monitor=None):
        self._skip_countdown = skip_countdown
        self._monitor = monitor
        self._input_lock = threading.Lock()
        self.command = command
        self.timeout = timeout
        self.deadline = time.monotonic() + timeout
        self.console = Console()
        self.raw = bytearray()
        self.crashed = False
        self.timed_out = False
        self.returncode = None
        self._log_path = log_path
        self._cond = threading.Condition()
        self._last_output = time.monotonic()
        self._stderr = open(os.path.join(workdir, "qemu-stderr.txt"), "w+b")
        self._proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=self._stderr, cwd=workdir, preexec_fn=_die_with_parent)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self._watchdog = threading.Thread(target=self._watch, daemon=True)
        self._watchdog.start()

    # Background threads.
    def _read(self):
        fd = self._proc.stdout.fileno()
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            with self._cond:
                if not chunk:
                    self.returncode = self._proc.wait()
                    self._cond.notify_all()
                    return
                self.raw += chunk
                self.console.feed(chunk)
                self._last_output = time.monotonic()
                if self._skip_countdown and COUNTDOWN_MARKER in self.console.plain_log()[-512:]:
                    # Any key but Esc starts startup.nsh at once.
                    self._skip_countdown = False
                    self._write(b"\r")
                if not self.crashed and EXCEPTION_MARKER.search(self.console.plain_log()[-4096:]):
                    self.crashed = True
                self._cond.notify_all()

    def _watch(self):
        crash_seen = None
        while self._proc.poll() is None:
            now = time.monotonic()
            if self.crashed and crash_seen is None:
                crash_seen = now
            # Give the exception dump a moment to come out in full, then stop.
            if crash_seen is not None and now - crash_seen > 1.5:
                self._kill()
                return
            if now > self.deadline:
                self.timed_out = True
                self._kill()
                return
            time.sleep(0.1)

    def _kill(self):
        try:
            self._proc.kill()
        except OSError:
            pass

    # State.
    @property
    def running(self):
        return self.returncode is None

    def plain_log(self):
        with self._cond:
            return self.console.plain_log()

    def screen(self):
        with self._cond:
            return self.console.screen_text()

    def screen_lines(self):
        with self._cond:
            return self.console.screen_lines()

    def selected(self):
        with self._cond:
            return self.console.selected()

    def selected_rows(self):
        with self._cond:
            return self.console.selected_rows()

    def lines(self, prefix):
        """The lines of the plain log that carry prefix, from the prefix on,
        without the prefix itself."""
        out = []
        for line in self.plain_log().splitlines():
            i = line.find(prefix)
            if i >= 0:
                out.append(line[i + len(prefix):].strip())
        return out

    def describe(self, tail=40):
        """A short account for failure messages: how the boot ended and the
        last lines of the console."""
        if self.crashed:
            how = "processor exception"
        elif self.timed_out:
            how = "timed out after %d s" % self.timeout
        elif self.running:
            how = "still running"
        else:
            how = "QEMU exited with %s" % self.returncode
        lines = [l for l in self.plain_log().splitlines() if l.strip()]
        self._stderr.seek(0)
        err = self._stderr.read().decode("utf-8", "replace").strip()
        text = "boot: %s\n--- serial console (last %d lines) ---\n%s\n" % (how, tail, "\n".join(lines[-tail:]))
        if err:
            text += "--- qemu stderr ---\n%s\n" % err
        text += "--- screen ---\n%s\n" % self.screen()
        if self._log_path:
            text += "(full console log, kept after a failure: %s)\n" % self._log_path
        return text

    # Waiting.
    def _wait(self, predicate, timeout, what):
        end = min(time.monotonic() + timeout, self.deadline + 5)
        with self._cond:
            while True:
                value = predicate()
                if value:
                    return value
                if self.crashed:
                    raise FirmwareError("processor exception while waiting for %s" % what)
                if not self.running:
                    raise FirmwareError("QEMU ended while waiting for %s" % what)
                left = end - time.monotonic()
                if left <= 0:
                    raise FirmwareError("timed out waiting for %s" % what)
                self._cond.wait(min(left, 0.5))

    def wait_until(self, predicate, timeout=60, what="a condition"):
        """Waits until predicate(console) is true; returns its value."""
        return self._wait(lambda: predicate(self.console), timeout, what)

    def wait_log(self, pattern, timeout=60):
        """Waits until the plain log matches pattern (a regular expression);
        returns the match."""
        rx = re.compile(pattern)
        return self._wait(lambda: rx.search(self.console.plain_log()), timeout, "log /%s/" % pattern)

    def wait_screen(self, pattern, timeout=60):
        """Waits until the screen grid shows pattern (a regular expression,
        matched against the rows joined by newlines); returns the match."""
        rx = re.compile(pattern)
        return self._wait(lambda: rx.search(self.console.screen_text()), timeout, "screen /%s/" % pattern)

    def settle(self, quiet=0.6, timeout=30, since=None, response=3.0):
        """Waits until the console has been silent for `quiet` seconds. With
        `since` (a time.monotonic() value, e.g. when a key was sent), first
        waits up to `response` seconds for output that came after it, so
        that a screen that has not started to react is not taken as settled."""
        end = time.monotonic() + timeout
        if since is not None:
            first = min(since + response, end)
            with self._cond:
                while self._last_output <= since and self.running and not self.crashed:
                    left = first - time.monotonic()
                    if left <= 0:
                        break
                    self._cond.wait(min(left, 0.2))
        while True:
            with self._cond:
                idle = time.monotonic() - self._last_output
                if not self.running or self.crashed:
                    return
            if idle >= quiet:
                return
            if time.monotonic() > end:
                raise FirmwareError("console did not settle")
            time.sleep(min(quiet - idle, 0.2) + 0.01)

    def wait_exit(self, timeout=None):
        """Waits for QEMU to end (reset, shutdown, crash or timeout)."""
        end = self.deadline + 5 if timeout is None else time.monotonic() + timeout
        with self._cond:
            while self.running:
                left = end - time.monotonic()
                if left <= 0:
                    break
                self._cond.wait(min(left, 0.5))
        if self.running:
            self._kill()
            self._reader.join(5)
        self._finish()
        return self.returncode

    # Input.
    def send(self, data):
        if isinstance(data, str):
            data = data.encode("ascii")
        if not self._write(data):
            raise FirmwareError("QEMU no longer reads input")

    def _write(self, data):
        with self._input_lock:
            try:
                self._proc.stdin.write(data)
                self._proc.stdin.flush()
                return True
            except (BrokenPipeError, OSError, ValueError):
                return False

    def press(self, *keys, quiet=0.6):
        """Sends keys one at a time (names from KEYS, or literal text), each
        after the screen has settled from the one before."""
        for key in keys:
            data = KEYS.get(key.lower(), None) if isinstance(key, str) and len(key) > 1 else None
            sent = time.monotonic()
            self.send(data if data is not None else key)
            if data == KEYS["esc"]:
                time.sleep(ESC_SETTLE_SECONDS)
            self.settle(quiet=quiet, since=sent)

    def keyboard(self, key):
        """Presses key (a QEMU key name: "f12", "esc", "ret", ...) on the
        machine's PS/2 keyboard, through the QEMU monitor of a boot started
        with reboot=True. The firmware reads it as a key of its own console
        input; the serial terminal has no sequence for some keys (F11, F12)."""
        if not self._monitor:
            raise FirmwareError("this boot has no monitor: start it with reboot=True")
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as monitor:
            monitor.settimeout(10)
            monitor.connect(self._monitor)
            self._monitor_prompt(monitor)  # after the greeting
            monitor.sendall(b"sendkey %s\n" % key.encode("ascii"))
            self._monitor_prompt(monitor)  # the command has run

    @staticmethod
    def _monitor_prompt(monitor):
        seen = b""
        while not seen.rstrip().endswith(b"(qemu)"):
            chunk = monitor.recv(4096)
            if not chunk:
                raise FirmwareError("the QEMU monitor closed")
            seen += chunk

    def stop(self):
        if self.running:
            self._kill()
        self.wait_exit(10)

    def _finish(self):
        if self._log_path:
            with open(self._log_path, "w", encoding="utf-8") as f:
                f.write(self.plain_log())
            with open(self._log_path + ".raw", "wb") as f:
                f.write(bytes(self.raw))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


class Machine:
    """A virtual machine with one variable store that lasts across boots."""

    def __init__(self, workdir=None, keep=False, vars_path=None, usb_stick=None, secure_boot=False,
                 boot_image=None, tpm=False, network=False,
                 tpm_ppi=True):
        """workdir: where the run's files go (a temporary folder, removed by
        close() unless kept). vars_path: a variable store to use and keep
        (made from the firmware's template when missing); by default a fresh
        copy of the template in workdir. usb_stick: a raw disk image plugged
        in as a removable USB storage device (kept across boots). secure_boot:
        run the secure-boot build (with SMM) on the template with the test
        keys enrolled; that firmware starts no shell, so boot_image (a signed
        image that runs startup.nsh, BootScript.efi) goes on the FAT folder
        as the removable media boot file. tpm: a software TPM 2.0 (swtpm) on
        the TPM TIS interface; its state lasts across boots as the variable
        store does. network: a network card (virtio-net) on QEMU's user
        networking, restricted so that the machine reaches nothing outside
        its own network; without it the machine has none (a test may change
        it between boots). guest_services: on that network, (address, port,
        command) for each server a test runs on this machine: each
        connection the machine opens to address:port starts command (a
        list of arguments without commas) with the connection as its
        standard input and output. tpm_ppi: the TPM device's
        physical-presence memory region, through which the firmware takes
        TPM requests at a restart (False takes it away: ppi=off)."""
        self.network = network
        self.guest_services = []
        self.usb_stick = os.path.abspath(usb_stick) if usb_stick else None
        self.secure_boot = secure_boot
        self.boot_image = boot_image
        self.tpm = tpm
        self.tpm_ppi = tpm_ppi
        self._swtpm = None
        self.code, template = find_secure_boot_firmware() if secure_boot else find_firmware()
        self.qemu = find_qemu()
        self.keep = keep or bool(workdir)
        self.workdir = os.path.abspath(workdir) if workdir else tempfile.mkdtemp(prefix="setup-qemu-")
        os.makedirs(self.workdir, exist_ok=True)
        self.vars = os.path.abspath(vars_path) if vars_path else os.path.join(self.workdir, "vars.fd")
        if not vars_path or not os.path.isfile(self.vars):
            shutil.copyfile(template, self.vars)
            os.chmod(self.vars, 0o644)
        self.boots = 0

    def prepare(self, images, startup, files=None):
        """Lays out a fresh FAT folder: the images (copied under their own
        names), startup.nsh with the given shell lines, and files, a dict of
        path on the volume ("dir/name") -> file to copy there."""
        self.boots += 1
        fat = os.path.join(self.workdir, "fat%d" % self.boots)
        os.makedirs(fat)
        for image in images:
            if not os.path.isfile(image):
                raise FirmwareError("image %s is missing: build it with `cmake --build --preset host`" % image)
            shutil.copy(image, fat)
        if self.boot_image:
            if not os.path.isfile(self.boot_image):
                raise FirmwareError("boot image %s is missing: build it with `cmake --build --preset host`"
                                    % self.boot_image)
            os.makedirs(os.path.join(fat, "EFI", "BOOT"))
            shutil.copy(self.boot_image, os.path.join(fat, "EFI", "BOOT", "BOOTX64.EFI"))
        for target, source in (files or {}).items():
            path = os.path.join(fat, *target.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copyfile(source, path)
        with open(os.path.join(fat, "startup.nsh"), "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in startup))
        return fat

    def command(self, fat, reboot=False, monitor=None):
        """The QEMU command line. reboot: a reset restarts the machine in
        the same QEMU process (without it, -no-reboot ends QEMU). monitor: a
        socket path for the QEMU monitor."""
        # The virtio RNG device gives the firmware an EFI_RNG_PROTOCOL, which
        # the password service draws its salts from.
        machine = "q35,smm=on" if self.secure_boot else "q35"
        command = [self.qemu, "-machine", machine, "-m", "512", "-nographic"] + ([] if reboot else ["-no-reboot"])
        if monitor:
            command += ["-monitor", "unix:%s,server=on,wait=off" % monitor]
        command += ["-device", "virtio-rng-pci",
                   "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=%s" % self.code,
                   "-drive", "if=pflash,format=raw,unit=1,file=%s" % self.vars]
        command += self.disk_and_network_arguments(fat) + self.stick_arguments()
        if self.secure_boot:
            # The variable store answers only to SMM, where the firmware
            # checks authenticated writes.
            command += ["-global", "driver=cfi.pflash01,property=secure,value=on"]
        if self.tpm:
            command += ["-chardev", "socket,id=chrtpm,path=%s" % self._tpm_socket(),
                        "-tpmdev", "emulator,id=tpm0,chardev=chrtpm",
                        "-device", "tpm-tis,tpmdev=tpm0,ppi=%s" % ("on" if self.tpm_ppi else "off")]
        return command

    def disk_and_network_arguments(self, fat):
        if not self.network:
            return ["-net", "none", "-drive", "format=raw,file=fat:rw:%s" % fat]
        # With a network card the firmware tries network boots (each waits
        # for DHCP and a server) before its shell. Seen on OVMF: given a boot
        # order (the FAT disk's bootindex) it connects and offers the listed
        # devices and its shell only, so no network boot is tried and the
        # card stays unconnected until the startup lines' `connect -r`.
        netdev = "user,id=net0,restrict=on"
        for address, port, command in self.guest_services:
            if any("," in part for part in command):
                raise FirmwareError("a guest service's command may not hold a comma: %r" % (command,))
            netdev += ",guestfwd=tcp:%s:%d-cmd:%s" % (address, port, " ".join(command))
        return ["-drive", "if=none,id=fat,format=raw,file=fat:rw:%s" % fat,
                "-device", "ide-hd,drive=fat,bootindex=0",
                "-netdev", netdev,
                "-device", "virtio-net-pci,netdev=net0,romfile="]

    def stick_arguments(self):
        if not self.usb_stick:
            return []
        return ["-device", "qemu-xhci,id=xhci",
                "-drive", "if=none,id=stick,format=raw,file=%s" % self.usb_stick,
                "-device", "usb-storage,bus=xhci.0,drive=stick,removable=on"]

    def _tpm_socket(self):
        return os.path.join(self.workdir, "swtpm.sock")

    def start_tpm(self):
        """Starts this machine's swtpm (once per boot: it ends when QEMU
        lets go of it) on the state folder in workdir."""
        self.stop_tpm()
        swtpm = os.environ.get("SETUP_SWTPM") or shutil.which("swtpm")
        if not swtpm:
            raise FirmwareError("swtpm not found: install swtpm (scripts/install-deps)")
        state = os.path.join(self.workdir, "tpm")
        os.makedirs(state, exist_ok=True)
        socket = self._tpm_socket()
        if os.path.exists(socket):
            os.unlink(socket)
        self._swtpm = subprocess.Popen([swtpm, "socket", "--tpm2", "--tpmstate", "dir=%s" % state,
                                        "--ctrl", "type=unixio,path=%s" % socket, "--terminate"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       preexec_fn=_die_with_parent)
        for _ in range(100):
            if os.path.exists(socket):
                return
            if self._swtpm.poll() is not None:
                break
            time.sleep(0.05)
        raise FirmwareError("swtpm did not start (socket %s)" % socket)

    def stop_tpm(self):
        if self._swtpm is not None:
            if self._swtpm.poll() is None:
                self._swtpm.kill()
            self._swtpm.wait()
            self._swtpm = None

    def boot(self, images, startup, timeout=120, skip_countdown=True, files=None, reboot=False):
        """Starts QEMU; the returned Boot is running. The console log is
        written to the work folder when the boot ends. files: as for
        prepare(). reboot: a reset restarts the machine within this Boot
        (what QEMU's devices hold, such as the TPM's physical-presence
        memory, lasts across it; the shell runs startup.nsh again after each
        one, and only its first countdown is skipped), and Boot.keyboard()
        can press keys; a shutdown still ends QEMU."""
        fat = self.prepare(images, startup, files)
        if self.tpm:
            self.start_tpm()
        log = os.path.join(self.workdir, "console%d.log" % self.boots)
        monitor = os.path.join(self.workdir, "monitor%d.sock" % self.boots) if reboot else None
        # Only a restarting boot asks for more than the folder, so that a test
        # may wrap command(fat) with arguments of its own.
        command = self.command(fat, reboot, monitor) if reboot else self.command(fat)
        return Boot(command, self.workdir, timeout, log, skip_countdown, monitor)

    def close(self):
        self.stop_tpm()
        if not self.keep:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def default_startup(images):
    """Shell lines that load every driver image (names ending in Driver.efi or
    Companion.efi, the companion first) and then run every application."""
    names = [os.path.basename(i) for i in images]
    drivers = [n for n in names if n.endswith("Companion.efi")] + [n for n in names if n.endswith("Driver.efi")]
    apps = [n for n in names if n not in drivers]
    return ["fs0:"] + ["load %s" % n for n in drivers] + apps


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--image", action="append", default=[], help="an .efi file to put on the FAT folder")
    parser.add_argument("--startup", action="append", default=None,
                        help="a startup.nsh line (repeat; default: load the drivers, run the apps)")
    parser.add_argument("--startup-file", help="take the startup.nsh lines from this file")
    parser.add_argument("--timeout", type=float, default=120, help="hard limit in seconds (batch mode)")
    parser.add_argument("--interactive", action="store_true", help="attach QEMU to this terminal")
    parser.add_argument("--workdir", help="keep the run's files (variable store, logs) in this folder")
    parser.add_argument("--vars", help="variable store to use and keep across runs (made when missing)")
    parser.add_argument("--secure-boot", metavar="BOOT_IMAGE",
                        help="the secure-boot firmware build with the test keys enrolled (images must be signed); "
                             "BOOT_IMAGE (signed BootScript.efi) runs startup.nsh in place of the shell")
    parser.add_argument("--screen", action="store_true", help="print the last screen instead of the log")
    args = parser.parse_args(argv)
    if args.startup_file:
        with open(args.startup_file) as f:
            startup = [line.rstrip("\r\n") for line in f if line.strip()]
    elif args.startup is not None:
        startup = args.startup
    else:
        startup = default_startup(args.image)
    try:
        machine = Machine(workdir=args.workdir, vars_path=args.vars, secure_boot=bool(args.secure_boot),
                          boot_image=args.secure_boot)
        try:
            if args.interactive:
                fat = machine.prepare(args.image, startup)
                print("QEMU on this terminal (100 x 31 console). Ctrl-A X quits QEMU.", file=sys.stderr)
                return terminal_bridge.attach(machine.command(fat), cwd=machine.workdir)
            boot = machine.boot(args.image, startup, timeout=args.timeout)
            boot.wait_exit()
            print(boot.screen() if args.screen else boot.plain_log())
            if boot.crashed or boot.timed_out:
                machine.keep = True
                print(boot.describe(), file=sys.stderr)
                return 1
            return 0
        finally:
            machine.close()
    except FirmwareError as e:
        print("run_qemu: %s" % e, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
