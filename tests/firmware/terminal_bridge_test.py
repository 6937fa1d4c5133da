#!/usr/bin/env python3
"""firmware/qemu/run from an ordinary terminal: the keys an xterm sends reach
the firmware as the keys it decodes, and its code page 437 boxes arrive as
UTF-8 line-drawing characters. First the translation tables, then one run of
firmware/qemu/run on a pseudo-terminal: Advanced > Boot Options opened with
xterm arrows, PgDn (which the firmware took for Esc before) and F10, whose
save question only a form with bound questions asks."""

import os
import pty
import select
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "firmware", "qemu"))

import terminal_bridge  # noqa: E402

RUN = os.path.join(HERE, "..", "..", "firmware", "qemu", "run")

KEY_CASES = [
    # (what the terminal sends, what the firmware must get)
    (b"\x1b[21~", b"\x1b[V"),  # F10
    (b"\x1b[20~", b"\x1b[U"),  # F9
    (b"\x1b[6~", b"\x1b[G"),  # PgDn
    (b"\x1b[5~", b"\x1b[I"),  # PgUp
    (b"\x1bOB", b"\x1b[B"),  # Down in application cursor mode
    (b"\x1bOH\x1b[4~", b"\x1b[H\x1b[F"),  # Home, End
    (b"\x1b[3~", b"\x1b[X"),  # Delete
    (b"\x1bOP", b"\x1b[M"),  # F1
    (b"\x7f", b"\x08"),  # Backspace
    (b"a\r", b"a\r"),
    (b"\x1b[24~", b"\x1b[24~"),  # F12: the firmware has none, passed through
]


def check_tables():
    failures = []
    for sent, expected in KEY_CASES:
        got = terminal_bridge.KeyTranslator().feed(sent)
        if got != expected:
            failures.append("key %r became %r, not %r" % (sent, got, expected))
    # A sequence cut between two reads is completed by the next one.
    keys = terminal_bridge.KeyTranslator()
    got = keys.feed(b"\x1b[2") + keys.feed(b"1~")
    if got != b"\x1b[V":
        failures.append("a cut F10 became %r" % got)
    keys = terminal_bridge.KeyTranslator()
    if keys.feed(b"\x1b") != b"" or keys.flush() != b"\x1b":
        failures.append("a lone Esc is not handed on")
    shown = terminal_bridge.OutputTranslator().feed(b"\xda\xc4\xbf\x1b[1;1Hx")
    if shown != "┌─┐\x1b[1;1Hx".encode("utf-8"):
        failures.append("code page 437 output became %r" % shown)
    return failures


class Session:
    def __init__(self, home):
        self.master, slave = pty.openpty()
        env = dict(os.environ, HOME=home, TERM="xterm")
        env.pop("XDG_STATE_HOME", None)
        self.process = subprocess.Popen([RUN, "--vars", os.path.join(home, "vars.fd")], stdin=slave, stdout=slave,
                                        stderr=slave, env=env, start_new_session=True)
        os.close(slave)
        self.output = b""

    def wait(self, text, bound=120):
        end = time.monotonic() + bound
        while text not in self.output and time.monotonic() < end and self.process.poll() is None:
            ready, _, _ = select.select([self.master], [], [], 0.5)
            if ready:
                try:
                    self.output += os.read(self.master, 65536)
                except OSError:
                    break
        return text in self.output

    def send(self, data, settle=1.5):
        os.write(self.master, data)
        self.wait(b"\x00never", bound=settle)

    def close(self):
        if self.process.poll() is None:
            os.write(self.master, b"\x01x")  # QEMU's own quit
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        os.close(self.master)


def check_run():
    failures = []
    with tempfile.TemporaryDirectory() as home:
        session = Session(home)
        try:
            if not session.wait(b"Choose a menu", bound=240):
                return ["the launcher did not come up:\n%s" % session.output[-3000:].decode("utf-8", "replace")]
            session.send(b"3")  # Advanced
            if not session.wait(b"Boot Options"):
                return ["Advanced did not open"]
            session.send(b"\x1bOB")
            session.send(b"\x1bOB")
            session.send(b"\r")
            if not session.wait(b"Startup Delay"):
                return ["Boot Options did not open:\n%s" % session.output[-3000:].decode("utf-8", "replace")]
            session.send(b"\x1b[6~", settle=4)  # PgDn: taken for Esc, it would leave the form
            session.send(b"\x1b[21~")  # F10
            if not session.wait(b"Save configuration changes", bound=30):
                failures.append("xterm's F10 after PgDn did not ask to save on Boot Options")
            if "─".encode("utf-8") not in session.output or b"\xc4" in session.output:
                failures.append("the boxes did not arrive as UTF-8 line drawing")
        finally:
            session.close()
    return failures


def main():
    failures = check_tables()
    if not failures:
        failures = check_run()
    for failure in failures:
        print("FAIL: %s" % failure)
    if failures:
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
