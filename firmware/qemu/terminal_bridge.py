"""Puts the firmware's serial console on the user's terminal.

The firmware's terminal speaks PC-ANSI: it decodes its own key sequences
(F9 is ESC [ U, PgDn ESC [ G, ...) and draws boxes with code page 437 bytes.
A terminal emulator (xterm, tmux, a Linux console) sends xterm or VT
sequences and shows UTF-8. KeyTranslator turns the terminal's keys into the
firmware's, OutputTranslator the firmware's bytes into UTF-8; attach() runs
QEMU on pipes between the two, with the terminal in raw mode, so that
QEMU's own Ctrl-A commands still work.
"""

import os
import select
import subprocess
import sys

ESC = b"\x1b"

# What the firmware's PC-ANSI terminal decodes, by key: one letter after
# ESC [ (seen on OVMF: the arrows, Home, End, PgUp, PgDn, F9, F10, and
# Delete in the shell's line editor). F11 and F12 have no such sequence and
# pass through as the terminal sends them.
FIRMWARE_KEYS = {
    "up": b"\x1b[A", "down": b"\x1b[B", "right": b"\x1b[C", "left": b"\x1b[D",
    "home": b"\x1b[H", "end": b"\x1b[F", "pgup": b"\x1b[I", "pgdn": b"\x1b[G",
    "insert": b"\x1b[L", "delete": b"\x1b[X",
    "f1": b"\x1b[M", "f2": b"\x1b[N", "f3": b"\x1b[O", "f4": b"\x1b[P", "f5": b"\x1b[Q", "f6": b"\x1b[R",
    "f7": b"\x1b[S", "f8": b"\x1b[T", "f9": b"\x1b[U", "f10": b"\x1b[V",
}

# What terminals send (xterm in normal and application modes, VT220, the
# Linux console, rxvt), by key.
TERMINAL_KEYS = {
    b"\x1b[A": "up", b"\x1bOA": "up", b"\x1b[B": "down", b"\x1bOB": "down",
    b"\x1b[C": "right", b"\x1bOC": "right", b"\x1b[D": "left", b"\x1bOD": "left",
    b"\x1b[H": "home", b"\x1bOH": "home", b"\x1b[1~": "home", b"\x1b[7~": "home",
    b"\x1b[F": "end", b"\x1bOF": "end", b"\x1b[4~": "end", b"\x1b[8~": "end",
    b"\x1b[5~": "pgup", b"\x1b[6~": "pgdn", b"\x1b[2~": "insert", b"\x1b[3~": "delete",
    b"\x1bOP": "f1", b"\x1bOQ": "f2", b"\x1bOR": "f3", b"\x1bOS": "f4",
    b"\x1b[11~": "f1", b"\x1b[12~": "f2", b"\x1b[13~": "f3", b"\x1b[14~": "f4",
    b"\x1b[[A": "f1", b"\x1b[[B": "f2", b"\x1b[[C": "f3", b"\x1b[[D": "f4", b"\x1b[[E": "f5",
    b"\x1b[15~": "f5", b"\x1b[17~": "f6", b"\x1b[18~": "f7", b"\x1b[19~": "f8", b"\x1b[20~": "f9",
    b"\x1b[21~": "f10",
}


def _sequence_end(data, start):
    """Index just past the escape sequence at data[start] (an ESC), or None
    while it is incomplete. CSI and SS3 sequences are understood; ESC
    followed by anything else is a lone ESC."""
    if start + 1 >= len(data):
        return None
    kind = data[start + 1:start + 2]
    if kind == b"O":
        return start + 3 if start + 2 < len(data) else None
    if kind != b"[":
        return start + 1
    i = start + 2
    if i < len(data) and data[i:i + 1] == b"[":  # the Linux console's F1-F5
        return i + 2 if i + 1 < len(data) else None
    while i < len(data):
        if 0x40 <= data[i] <= 0x7E:
            return i + 1
        i += 1
    return None


class KeyTranslator:
    """Turns what the terminal sends into what the firmware decodes. Bytes
    that end in the middle of a sequence are kept for the next feed; flush()
    gives them out as they are (a lone ESC, say)."""

    def __init__(self):
        self._pending = b""

    def feed(self, data):
        data = self._pending + data
        self._pending = b""
        out = bytearray()
        i = 0
        while i < len(data):
            byte = data[i]
            if byte == 0x1B:
                end = _sequence_end(data, i)
                if end is None:
                    self._pending = data[i:]
                    break
                sequence = bytes(data[i:end])
                key = TERMINAL_KEYS.get(sequence)
                out += FIRMWARE_KEYS.get(key, sequence)
                i = end
                continue
            if byte == 0x7F:  # Backspace on most terminals
                out.append(0x08)
            elif byte == 0x0A:  # a terminal in newline mode sends LF for Enter
                out.append(0x0D)
            else:
                out.append(byte)
            i += 1
        return bytes(out)

    def pending(self):
        return bool(self._pending)

    def flush(self):
        data, self._pending = self._pending, b""
        return data


class OutputTranslator:
    """Turns the firmware's output (ASCII, escape sequences and code page 437
    bytes) into UTF-8."""

    def feed(self, data):
        return "".join(chr(b) if b < 0x80 else bytes([b]).decode("cp437") for b in data).encode("utf-8")


def attach(command, cwd=None, stdin_fd=None, stdout_fd=None):
    """Runs command (QEMU with -nographic) between this terminal and its
    pipes; returns QEMU's exit status."""
    stdin_fd = sys.stdin.fileno() if stdin_fd is None else stdin_fd
    stdout_fd = sys.stdout.fileno() if stdout_fd is None else stdout_fd
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    keys, shown = KeyTranslator(), OutputTranslator()
    saved = None
    if os.isatty(stdin_fd):
        import termios
        import tty
        saved = termios.tcgetattr(stdin_fd)
        tty.setraw(stdin_fd)
    try:
        to_qemu, from_qemu = process.stdin.fileno(), process.stdout.fileno()
        reading = [from_qemu, stdin_fd]
        while True:
            # A sequence cut between two reads gets a moment to complete.
            ready, _, _ = select.select(reading, [], [], 0.05 if keys.pending() else None)
            if not ready and keys.pending():
                os.write(to_qemu, keys.flush())
                continue
            if from_qemu in ready:
                data = os.read(from_qemu, 65536)
                if not data:
                    break
                os.write(stdout_fd, shown.feed(data))
            if stdin_fd in ready:
                data = os.read(stdin_fd, 1024)
                if not data:
                    reading.remove(stdin_fd)
                    continue
                translated = keys.feed(data)
                if translated:
                    os.write(to_qemu, translated)
    except (BrokenPipeError, OSError):
        pass
    finally:
        if saved is not None:
            import termios
            termios.tcsetattr(stdin_fd, termios.TCSADRAIN, saved)
        try:
            process.stdin.close()
        except OSError:
            pass
    return process.wait()
