"""setup-sim as a program: key scripts with the screen printed as text, the
NV file kept between runs, refused key names and the interactive screen
through a pseudo-terminal."""

import curses
import fcntl
import json
import os
import socket
import threading
import pty
import random
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zlib

PROGRAM = None
OPEN_BOOT_OPTIONS = "Right Right Down Down Enter"  # Advanced, third entry


def run(*args, nvram):
    return subprocess.run([PROGRAM, "--nvram", nvram, *args], capture_output=True, text=True, timeout=120)


def nv_bytes(path, name):
    """The data of a variable in the NV file (name GUID attributes hex)."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) == 4 and fields[0] == name:
                return bytes.fromhex(fields[3])
    return None


def line_with(screen, text):
    return next((line for line in screen.splitlines() if text in line), "")


class FreshMachine(unittest.TestCase):
    """A test case whose runs share one NV file in a folder of its own,
    removed after each test."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.nvram = os.path.join(self.dir.name, "nv.txt")

    def tearDown(self):
        self.dir.cleanup()


class KeyScripts(FreshMachine):
    def test_startup_delay_saved_and_shown_at_the_next_start(self):
        # The pick list opens on the current option (0); two down is 10.
        done = run("--keys", OPEN_BOOT_OPTIONS + " Enter Down Down Enter F10 Enter", nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(2, nv_bytes(self.nvram, "VO_BootOptions")[3])

        shown = run("--keys", OPEN_BOOT_OPTIONS, "--screen", nvram=self.nvram)
        self.assertEqual(0, shown.returncode, shown.stderr)
        self.assertNotIn("\x1b", shown.stdout)
        self.assertEqual(25, len(shown.stdout.splitlines()))
        row = line_with(shown.stdout, "Startup Delay (sec.)")
        self.assertTrue(row.startswith("> "), shown.stdout)
        self.assertIn("<10>", row)

    def test_the_startup_delay_waits_at_each_start_and_a_start_key_ends_it(self):
        run("--keys", OPEN_BOOT_OPTIONS + " Enter Down Enter F10 Enter", nvram=self.nvram)  # 5 seconds
        self.assertEqual(1, nv_bytes(self.nvram, "VO_BootOptions")[3])
        # F9 in the wait is the boot menu, as if held at power-on.
        menu = run("--keys", "F9", "--screen", nvram=self.nvram)
        self.assertIn("This machine has no boot device.", menu.stdout)
        # Another key waits for Setup: the wait runs out on the host's clock,
        # not five seconds of real time.
        begun = time.monotonic()
        shown = run("--keys", OPEN_BOOT_OPTIONS, "--screen", nvram=self.nvram)
        self.assertLess(time.monotonic() - begun, 5)
        self.assertIn("<5>", line_with(shown.stdout, "Startup Delay (sec.)"))

    def test_audio_alerts_during_boot_sound_the_boot_alert_at_each_start(self):
        to_box = OPEN_BOOT_OPTIONS + " Down" * 10
        shown = run("--keys", to_box, "--screen", nvram=self.nvram)
        self.assertTrue(line_with(shown.stdout, "Audio Alerts During Boot").startswith("> "), shown.stdout)
        self.assertNotIn("alert sounds", shown.stderr)
        run("--keys", to_box + " Space F10 Enter", nvram=self.nvram)
        self.assertEqual(bytes([1, 1]), nv_bytes(self.nvram, "VO_AudioAlert"))
        ticked = run("--keys", "Right", nvram=self.nvram)
        self.assertEqual(0, ticked.returncode, ticked.stderr)
        self.assertEqual(1, ticked.stderr.count("the boot alert sounds"), ticked.stderr)

    def test_esc_asks_before_pending_changes_are_dropped(self):
        # No saves the discarded change; the value stays 0.
        done = run("--keys", OPEN_BOOT_OPTIONS + " Enter Down Enter Esc Esc", "--screen", nvram=self.nvram)
        self.assertIn("Changes have not saved. Save Changes and exit?", done.stdout)
        done = run("--keys", OPEN_BOOT_OPTIONS + " Enter Down Enter Esc Esc text:n", nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(0, nv_bytes(self.nvram, "VO_BootOptions")[3])

    def test_f9_loads_the_standard_defaults(self):
        # CD-ROM Boot (VO_BootOptions byte 4) is on by default.
        to_cdrom = OPEN_BOOT_OPTIONS + " Down Down"
        shown = run("--keys", to_cdrom, "--screen", nvram=self.nvram)
        self.assertTrue(line_with(shown.stdout, "CD-ROM Boot").startswith("> "), shown.stdout)
        run("--keys", to_cdrom + " Space F10 Enter", nvram=self.nvram)
        self.assertEqual(0, nv_bytes(self.nvram, "VO_BootOptions")[4])
        asked = run("--keys", "Right Right F9", "--screen", nvram=self.nvram)
        self.assertIn("Load default configuration?", asked.stdout)
        done = run("--keys", "Right Right F9 Enter F10 Enter", nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(1, nv_bytes(self.nvram, "VO_BootOptions")[4])

    def test_f9_gives_a_question_without_a_form_default_its_first_option(self):
        # "Startup Delay (sec.)" marks no default; F9 gives it "0", its first option.
        run("--keys", OPEN_BOOT_OPTIONS + " Enter Down Down Enter F10 Enter", nvram=self.nvram)
        self.assertEqual(2, nv_bytes(self.nvram, "VO_BootOptions")[3])
        done = run("--keys", OPEN_BOOT_OPTIONS + " F9 Enter F10 Enter", nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(0, nv_bytes(self.nvram, "VO_BootOptions")[3])

    def test_display_language_list_in_japanese_names_every_language(self):
        # Advanced > Display Language > Select Language: the list holds the
        # languages' names, which the Japanese package carries as English has them.
        shown = run("--lang", "ja-JA", "--keys", "Right Right Enter Enter", "--screen", "--size", "100x31",
                    nvram=self.nvram)
        self.assertEqual(0, shown.returncode, shown.stderr)
        self.assertNotIn("!", shown.stdout)
        for name in ("English", "Deutsch", "Français", "日本語", "简体中文", "繁體中文"):
            self.assertIn(name, shown.stdout)
        self.assertIn("表示言語", shown.stdout)  # the form itself is in Japanese

    def test_a_reset_starts_setup_again_unless_once(self):
        # "Save Changes and Exit" (the last entry of Main) saves and resets.
        again = run("--keys", "End Enter Down", "--screen", nvram=self.nvram)
        self.assertEqual(0, again.returncode, again.stderr)
        self.assertTrue(line_with(again.stdout, "System Diagnostics").startswith("> "), again.stdout)
        once = run("--once", "--keys", "End Enter Down", "--screen", nvram=self.nvram)
        self.assertEqual(3, once.returncode, once.stderr)  # a reset ended the run
        self.assertIn("the machine was reset", once.stderr)
        self.assertTrue(line_with(once.stdout, "Save Changes and Exit").startswith("> "), once.stdout)

    def test_numeric_and_date_entry_check_what_is_typed(self):
        hour = "Right Right Down Enter" + " Down" * 7 + " Enter"  # Scheduled Power-On, Hour: 0 to 23
        date = "Down Down Down Enter Enter"  # Main, Change Date And Time, Set Date
        cases = [
            (hour + " text:7 Enter", "Hour", "[7]", None),
            (hour + " text:24 Enter", "Hour", None, "The value is out of range."),
            (date + " text:12252030 Enter", "Set Date", "[12/25/2030]", None),
            (date + " text:02302024 Enter", "Set Date", None, "That day is not in the month."),
        ]
        for keys, prompt, value, message in cases:
            with self.subTest(keys=keys):
                shown = run("--keys", keys, "--screen", nvram=self.nvram)
                self.assertEqual(0, shown.returncode, shown.stderr)
                if value:
                    row = line_with(shown.stdout, prompt)
                    self.assertTrue(row.startswith("> "), shown.stdout)
                    self.assertIn(value, row)
                if message:
                    self.assertIn(message, shown.stdout)

    def test_wrong_key_names_are_refused(self):
        for keys in ("Down Dwn", "F13", "text:"):
            with self.subTest(keys=keys):
                done = run("--keys", keys, "--screen", nvram=self.nvram)
                self.assertEqual(2, done.returncode)
                self.assertEqual("", done.stdout)
                self.assertIn("key script", done.stderr)
        self.assertIn('"Dwn"', run("--keys", "Down Dwn", nvram=self.nvram).stderr)

    def test_every_line_of_a_long_page_can_be_brought_on_screen(self):
        # The advanced System Information page has one question at its top
        # and text below it: PgDn and End scroll the text.
        page = "Enter Enter"
        seen = ""
        for presses in range(6):
            shown = run("--size", "80x24", "--keys", page + " PgDn" * presses, "--screen", nvram=self.nvram)
            self.assertEqual(0, shown.returncode, shown.stderr)
            seen += shown.stdout
        for heading in ("PROCESSOR 1", "FIRMWARE", "SERVICE", "COMMUNICATION", "Press Escape to Return"):
            self.assertIn(heading, seen)
        end = run("--size", "80x24", "--keys", page + " End", "--screen", nvram=self.nvram)
        self.assertIn("Press Escape to Return", end.stdout)
        self.assertIn("\u25b2", end.stdout)  # the mark that more is above
        back = run("--size", "80x24", "--keys", page + " End Home Home", "--screen", nvram=self.nvram)
        self.assertTrue(line_with(back.stdout, "Show Basic System Information").startswith("> "), back.stdout)

    def test_system_diagnostics_draws_its_page_and_returns_on_one_key(self):
        shown = run("--keys", "Down Enter", "--screen", nvram=self.nvram)
        self.assertIn("Press any key to return to Setup.", shown.stdout)
        self.assertNotIn("BIOS Setup", shown.stdout)  # its own page, not the form
        back = run("--keys", "Down Enter Enter Down", "--screen", nvram=self.nvram)
        self.assertTrue(line_with(back.stdout, "Update System BIOS").startswith("> "), back.stdout)

    def test_numeric_entry_shows_the_current_value(self):
        hour = "Right Right Down Enter" + " Down" * 7  # Scheduled Power-On, Hour
        run("--keys", hour + " Enter text:7 Enter F10 Enter", nvram=self.nvram)
        shown = run("--keys", hour + " Enter", "--screen", nvram=self.nvram)
        self.assertIn("Current value: 7", shown.stdout)

    def test_its_own_texts_follow_the_platform_language(self):
        cases = [
            # (language, keys, texts expected on the screen)
            ("de-DE", "F9", ["BIOS-Setup", "Element wählen", "Standardkonfiguration laden?", "[ Ja ]"]),
            ("ja-JA", "F10", ["BIOS セットアップ", "項目の選択", "[ はい ]"]),
            ("ja-JA", "Right Right Down Enter" + " Down" * 7 + " Enter", ["現在の値：0"]),
        ]
        for language, keys, texts in cases:
            with self.subTest(language=language, keys=keys):
                shown = run("--lang", language, "--keys", keys, "--screen", nvram=self.nvram)
                self.assertEqual(0, shown.returncode, shown.stderr)
                for text in texts:
                    self.assertIn(text, shown.stdout)
                self.assertNotIn("Select Item", shown.stdout)

    def test_changes_on_two_tabs_are_saved_by_one_f10(self):
        startup_delay = "Right Right Down Down Enter Enter Down Enter Esc"  # Advanced > Boot Options: 1
        system_management = "Left End Up Enter"  # Security: "System Management Command", VO_SecurityOptions 10
        shown = run("--keys", startup_delay + " " + system_management, "--screen", nvram=self.nvram)
        self.assertIn("Configuration changed", shown.stdout)
        done = run("--keys", startup_delay + " " + system_management + " F10 Enter", nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(1, nv_bytes(self.nvram, "VO_BootOptions")[3])
        self.assertEqual(1, nv_bytes(self.nvram, "VO_SecurityOptions")[10])

    def test_leaving_setup_with_nothing_pending_is_asked(self):
        asked = run("--keys", "Esc", "--screen", nvram=self.nvram)
        self.assertIn("Exit Setup?", asked.stdout)
        stays = run("--keys", "Esc text:n Down", "--screen", nvram=self.nvram)
        self.assertTrue(line_with(stays.stdout, "System Diagnostics").startswith("> "), stays.stdout)

    def test_options_say_what_is_wrong(self):
        folder = os.path.join(self.dir.name, "a-folder")
        os.mkdir(folder)
        cases = [
            # (arguments, exit status, text on standard error)
            (["--size", "80x24"], 0, ""),
            (["--size", "1001x1000"], 2, "from 80x24 to 1000x1000, not 1001x1000"),
            (["--size", "79x30"], 2, "from 80x24 to 1000x1000"),
            (["--lang", "xx-YY"], 0, "no language xx-YY; they show in English"),
            (["--start-key", "F8"], 2, "--start-key needs F9 (Boot Menu), F10 (Setup), F11"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                done = run(*args, "--keys", "", nvram=self.nvram)
                self.assertEqual(status, done.returncode, done.stderr)
                self.assertIn(message, done.stderr)
        done = subprocess.run([PROGRAM, "--nvram", folder, "--keys", ""], capture_output=True, text=True, timeout=120)
        self.assertEqual(1, done.returncode)
        self.assertIn(folder + ": is a folder, not a file", done.stderr)

    def test_without_a_terminal_or_keys_it_says_so(self):
        done = run(nvram=self.nvram)
        self.assertEqual(2, done.returncode)
        self.assertIn("not a terminal", done.stderr)
        self.assertIn("--keys", done.stderr)


class Terminal(unittest.TestCase):
    """The interactive screen, through a pseudo-terminal of 80 x 25."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.nvram = os.path.join(self.dir.name, "nv.txt")
        self.master, slave = pty.openpty()
        curses.setupterm("xterm", slave)  # for the key sequences an xterm sends
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm", LANG="C.UTF-8")
        self.process = subprocess.Popen([PROGRAM, "--nvram", self.nvram], stdin=slave, stdout=slave, stderr=slave,
                                        env=env, start_new_session=True)
        os.close(slave)
        self.output = b""

    def tearDown(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.master is not None:
            os.close(self.master)
        self.dir.cleanup()

    def read_until(self, done, bound=60):
        end = time.monotonic() + bound
        while not done() and time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], 0.5)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:  # the program ended
                    break
                if not chunk:
                    break
                self.output += chunk

    def key(self, capability):
        return curses.tigetstr(capability)

    def wait_exit(self):
        self.read_until(lambda: self.process.poll() is not None)
        return self.process.wait(timeout=60)

    def test_change_and_save_with_keys_typed(self):
        self.read_until(lambda: b"Select Item" in self.output)
        self.assertIn(b"Select Item", self.output)
        right, down, f10 = self.key("kcuf1"), self.key("kcud1"), self.key("kf10")
        os.write(self.master, right + right + down + down + b"\r" + b"\r" + down + down + b"\r" + f10)
        self.read_until(lambda: b"configuration" in self.output)
        os.write(self.master, b"y")
        self.assertEqual(0, self.wait_exit(), self.output[-2000:])
        self.assertEqual(2, nv_bytes(self.nvram, "VO_BootOptions")[3])
        self.assertIn(self.key("rmcup"), self.output)  # the terminal was given back

    def test_the_startup_delay_counts_down_and_a_start_key_ends_it(self):
        # Another run on a machine saved with Startup Delay 10.
        self.process.kill()
        self.process.wait()
        os.close(self.master)
        run("--keys", OPEN_BOOT_OPTIONS + " Enter Down Down Enter F10 Enter", nvram=self.nvram)
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm", LANG="C.UTF-8")
        self.process = subprocess.Popen([PROGRAM, "--nvram", self.nvram], stdin=slave, stdout=slave, stderr=slave,
                                        env=env, start_new_session=True)
        os.close(slave)
        self.output = b""
        begun = time.monotonic()
        self.read_until(lambda: b"F12 Network Boot" in self.output, bound=20)
        self.assertIn(b"The machine starts in 10 seconds.", self.output)
        self.assertIn(b"Press F9 Boot Menu   F10 Setup   F11 System Recovery   F12 Network Boot", self.output)
        self.read_until(lambda: False, bound=1.5)  # the wait goes on in real time
        self.assertNotIn(b"Select Item", self.output)
        os.write(self.master, self.key("kf9"))
        self.read_until(lambda: b"This machine has no boot device." in self.output, bound=20)
        self.assertIn(b"This machine has no boot device.", self.output)
        self.assertLess(time.monotonic() - begun, 9)

    def test_a_closed_terminal_ends_setup_with_nothing_saved(self):
        # The terminal is not the controlling one, so no hangup signal comes.
        self.read_until(lambda: b"Select Item" in self.output)
        right, down = self.key("kcuf1"), self.key("kcud1")
        os.write(self.master, right + right + down + down + b"\r" + b"\r" + down + down + b"\r")
        self.read_until(lambda: False, bound=3)  # the change is drawn, not saved
        os.close(self.master)
        self.master = None
        self.assertEqual(4, self.process.wait(timeout=30))  # it spun for ever before
        self.assertNotEqual(2, nv_bytes(self.nvram, "VO_BootOptions")[3])

    def test_a_restart_is_announced(self):
        # "Save Changes and Exit", the last entry of Main, saves and resets.
        self.read_until(lambda: b"Select Item" in self.output)
        os.write(self.master, self.key("kend") + b"\r")
        self.read_until(lambda: b"The machine restarts." in self.output, bound=30)
        self.assertIn(b"The machine restarts.", self.output)

    def test_ctrl_c_leaves_and_restores_the_terminal(self):
        self.read_until(lambda: b"Select Item" in self.output)
        os.write(self.master, b"\x03")
        self.assertEqual(130, self.wait_exit())
        self.assertIn(self.key("rmcup"), self.output)


class Passwords(unittest.TestCase):
    """The BIOS Administrator password typed in, saved and asked for again.
    The class creates it once (PBKDF2 under the sanitizers is slow); each
    test that changes the NV file works on its own copy."""

    PASSWORD = "Secret#42"
    CREATE = "Right Enter"  # Security opens on "Create BIOS Administrator Password"
    RESTORE = "Right End Enter"  # its last entry

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.home = os.path.join(cls.dir.name, "home")
        os.mkdir(cls.home)
        cls.nvram = os.path.join(cls.home, "nv.txt")
        typed = f"text:{cls.PASSWORD} Enter"
        cls.created = cls.run_in_home(cls.nvram, "--keys", f"{cls.CREATE} {typed} {typed} F10 Enter")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    @classmethod
    def run_in_home(cls, nvram, *args):
        env = dict(os.environ, HOME=cls.home)
        return subprocess.run([PROGRAM, "--nvram", nvram, *args], capture_output=True, text=True, timeout=300,
                              cwd=cls.home, env=env)

    def copy_of_nvram(self, name):
        path = os.path.join(self.dir.name, name)
        shutil.copyfile(self.nvram, path)
        return path

    def assertNoPassword(self, data, where):
        # As typed, as UCS-2, and either of them in hexadecimal (the NV file).
        for form in (self.PASSWORD.encode(), self.PASSWORD.encode("utf-16-le")):
            for needle in (form, form.hex().encode()):
                self.assertNotIn(needle.lower(), data.lower(), where)

    def test_entry_shows_one_star_per_character(self):
        cases = [
            (f"{self.CREATE} text:{self.PASSWORD}x Backspace", "Enter BIOS Administrator Password", 9),
            (f"{self.CREATE} text:{self.PASSWORD} Enter text:Sec", "Please re-enter your password to confirm", 3),
        ]
        nvram = os.path.join(self.dir.name, "fresh.txt")
        for keys, prompt, stars in cases:
            with self.subTest(prompt=prompt):
                shown = self.run_in_home(nvram, "--keys", keys, "--screen")
                self.assertEqual(0, shown.returncode, shown.stderr)
                screen = shown.stdout
                self.assertIn(" Password Settings ", screen.splitlines()[2])
                self.assertIn(" BIOS Administrator Password ", line_with(screen, "\u250c"))
                self.assertIn(prompt, screen)
                self.assertIn("\u2502 " + "*" * stars + "_ ", screen)
                self.assertNotIn("*" * (stars + 1), screen)
                for part in ("Secret", "#42"):
                    self.assertNotIn(part, screen + shown.stderr)

    def test_saved_password_is_kept_without_its_text(self):
        self.assertEqual(0, self.created.returncode, self.created.stderr)
        self.assertIsNotNone(nv_bytes(self.nvram, "PasswordStore"))
        self.assertNoPassword((self.created.stdout + self.created.stderr).encode(), "output")
        for folder, _, files in os.walk(self.dir.name):
            for name in files:
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertNoPassword(f.read(), name)

    def test_setup_asks_for_the_administrator_password_and_restricts_without_it(self):
        nvram = self.copy_of_nvram("entry.txt")
        asked = self.run_in_home(nvram, "--keys", "", "--screen")
        self.assertEqual(0, asked.returncode, asked.stderr)
        self.assertIn("Enter BIOS Administrator Password", asked.stdout)
        self.assertNotIn("[Main]", asked.stdout)

        # Three wrong tries: restricted Setup, where Apply Factory Defaults
        # (Main, third entry from the end) is refused and restarts nothing.
        wrong = " ".join(f"text:Wrong#{n} Enter Enter" for n in range(3))
        before = nv_bytes(nvram, "VO_BootOptions")
        refused = self.run_in_home(nvram, "--keys", f"{wrong} Enter End Up Up Enter Enter", "--screen")
        self.assertEqual(0, refused.returncode, refused.stderr)
        self.assertIn("Not available: Setup was entered without the BIOS Administrator", refused.stdout)
        self.assertEqual(before, nv_bytes(nvram, "VO_BootOptions"))
        restricted = self.run_in_home(nvram, "--keys", f"{wrong}", "--screen")
        self.assertIn("Setup opens with restricted access:", restricted.stdout)

        # The right one: full access, Apply Factory Defaults restarts into Setup.
        applied = self.run_in_home(nvram, "--once", "--keys", f"text:{self.PASSWORD} Enter End Up Up Enter Enter",
                                   "--screen")
        self.assertEqual(3, applied.returncode, applied.stderr)  # a reset ended the --once run
        self.assertNotIn("Not available", applied.stdout)
        self.assertNoPassword((asked.stdout + refused.stdout + applied.stdout + applied.stderr).encode(), "output")

    def test_power_on_password_halts_after_three_wrong_tries(self):
        nvram = self.copy_of_nvram("power-on.txt")
        created = self.run_in_home(nvram, "--keys", f"text:{self.PASSWORD} Enter Right Down Enter "
                                   "text:Power#77 Enter text:Power#77 Enter F10 Enter")
        self.assertEqual(0, created.returncode, created.stderr)

        wrong = " ".join(f"text:Wrong#{n} Enter Enter" for n in range(3))
        halted = self.run_in_home(nvram, "--keys", f"{wrong} Enter text:Power#77 Enter", "--screen")
        self.assertEqual(5, halted.returncode, halted.stderr)
        self.assertIn("halted", halted.stderr)
        self.assertIn("System halted", halted.stdout)
        self.assertNotIn("[Main]", halted.stdout)

        # Either password opens the machine; the Administrator password there
        # also opens Setup without a second prompt.
        for typed, setup_asks in (("Power#77", True), (self.PASSWORD, False)):
            with self.subTest(typed=typed):
                shown = self.run_in_home(nvram, "--keys", f"text:{typed} Enter", "--screen")
                self.assertEqual(0, shown.returncode, shown.stderr)
                self.assertEqual(setup_asks, "Enter BIOS Administrator Password" in shown.stdout)
                self.assertEqual(not setup_asks, "[Main]" in shown.stdout)
                self.assertNotIn("Power#77", shown.stdout)

    def test_start_keys_ask_for_the_administrator_password_as_the_policies_say(self):
        nvram = self.copy_of_nvram("start-keys.txt")
        entry = f"text:{self.PASSWORD} Enter"
        asked = "Enter BIOS Administrator Password"
        # Password Policies (Security, third entry): the F9 box (two above
        # the last entry) ticked and saved; the F11 and F12 boxes stay clear.
        done = self.run_in_home(nvram, "--keys", f"{entry} Right Down Down Enter End Up Up Enter F10 Enter")
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual([1, 0, 0], list(nv_bytes(nvram, "VO_SecurityOptions")[12:15]))

        cases = [
            # (start key, keys, the box on the screen: its title and first line)
            ("F9", "", ("Boot Menu", asked)),
            ("F9", "text:Wrong#1 Enter Enter Esc", ("Boot Menu", "Entry refused: the BIOS Administrator password")),
            ("F9", entry, ("Boot Menu", "This machine has no boot device.")),
            ("F11", "", ("System Recovery", "This machine has no recovery image.")),
            ("F12", "", ("Network Boot", "This machine has no network boot server.")),
            ("F10", "", ("BIOS Administrator Password", asked)),
        ]
        for key, keys, (title, first) in cases:
            with self.subTest(key=key, keys=keys):
                shown = self.run_in_home(nvram, "--start-key", key, "--keys", keys, "--screen")
                self.assertEqual(0, shown.returncode, shown.stderr)
                self.assertIn(f" {title} ", line_with(shown.stdout, "\u250c"))
                self.assertIn(first, shown.stdout)
                self.assertNotIn("[Main]", shown.stdout)
        # Refused or passed, Setup comes next and asks for the password itself;
        # a restart is a plain power-on again.
        refused = self.run_in_home(nvram, "--start-key", "F9", "--keys", "text:Wrong#1 Enter Enter Esc Enter",
                                   "--screen")
        self.assertIn(" BIOS Administrator Password ", line_with(refused.stdout, "\u250c"))
        opened = self.run_in_home(nvram, "--start-key", "F9", "--keys", f"{entry} Enter {entry}", "--screen")
        self.assertIn("[Main]", opened.stdout)
        self.assertNoPassword((refused.stdout + opened.stdout + opened.stderr).encode(), "output")

    def test_a_wake_from_the_lan_bypasses_the_power_on_password_only_when_the_policy_says_so(self):
        nvram = self.copy_of_nvram("wake.txt")
        entry = f"text:{self.PASSWORD} Enter"
        created = self.run_in_home(nvram, "--keys", f"{entry} Right Down Enter text:Power#77 Enter text:Power#77 Enter "
                                   "F10 Enter")
        self.assertEqual(0, created.returncode, created.stderr)
        power_on = "Enter POST Power-On Password"

        def start(woken):
            shown = self.run_in_home(nvram, *(["--wake-on-lan"] if woken else []), "--keys", "", "--screen")
            self.assertEqual(0, shown.returncode, shown.stderr)
            return shown.stdout

        # "Require Password", the default: a wake asks as a power-on does.
        self.assertEqual(b"\x01", nv_bytes(nvram, "WakeOnLanPowerOnPasswordPolicy"))
        self.assertIn(power_on, start(woken=True))
        # "Bypass Password" (the policy three above the last entry of Password
        # Policies, its second option): a wake goes on to Setup's own prompt;
        # a power-on still asks.
        done = self.run_in_home(nvram, "--keys", f"{entry} Right Down Down Enter End Up Up Up Enter Down Enter F10 Enter")
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(b"\x00", nv_bytes(nvram, "WakeOnLanPowerOnPasswordPolicy"))
        woken = start(woken=True)
        self.assertNotIn(power_on, woken)
        self.assertIn("Enter BIOS Administrator Password", woken)
        self.assertIn(power_on, start(woken=False))

    def test_a_removal_declined_on_leaving_setup_is_not_saved(self):
        nvram = self.copy_of_nvram("declined.txt")
        # Change with two empty entries removes the password (pending); a
        # setting changed too ("Physical Presence Interface"). Both go along
        # to the Main tab; leaving Setup there asks, and "No" drops both.
        remove = (f"text:{self.PASSWORD} Enter Right Enter text:{self.PASSWORD} Enter Enter Enter"
                  " Down Down Down Down Enter")
        asked = self.run_in_home(nvram, "--keys", remove + " Left Esc", "--screen")
        self.assertIn("Changes have not saved. Save Changes and exit?", asked.stdout)
        done = self.run_in_home(nvram, "--keys", remove + " Left Esc text:n")
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(nv_bytes(self.nvram, "PasswordStore"), nv_bytes(nvram, "PasswordStore"))
        self.assertEqual(nv_bytes(self.nvram, "A3521D6A"), nv_bytes(nvram, "A3521D6A"))
        shown = self.run_in_home(nvram, "--keys", f"text:{self.PASSWORD} Enter Right", "--screen")
        self.assertIn("Change BIOS Administrator Password", shown.stdout)
        self.assertNotIn("Create BIOS Administrator Password", shown.stdout)

    def test_restore_asks_for_the_administrator_password(self):
        nvram = self.copy_of_nvram("restore.txt")
        entry = f"text:{self.PASSWORD} Enter"
        # The policies (grayed while no password is set) open now: the
        # minimum length 10 is saved, the restore brings back the factory 8.
        done = self.run_in_home(nvram, "--keys", f"{entry} Right Down Down Enter Enter text:10 Enter F10 Enter")
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(10, nv_bytes(nvram, "VO_SecurityOptions")[0])

        refused = self.run_in_home(nvram, "--keys", f"{entry} {self.RESTORE} text:Secret#24 Enter", "--screen")
        self.assertEqual(0, refused.returncode, refused.stderr)
        self.assertIn("Invalid Password", line_with(refused.stdout, "Invalid"))
        self.assertIn("BIOS Administrator Password", refused.stdout)
        self.assertIn("Change BIOS Administrator Password", refused.stdout)
        self.assertNotIn("Create BIOS Administrator Password", refused.stdout)
        self.assertEqual(10, nv_bytes(nvram, "VO_SecurityOptions")[0])

        # The right one restores and restarts: Setup opens again on Main.
        restored = self.run_in_home(nvram, "--keys", f"{entry} {self.RESTORE} text:{self.PASSWORD} Enter", "--screen")
        self.assertEqual(0, restored.returncode, restored.stderr)
        self.assertIn("Enter BIOS Administrator Password", restored.stdout)  # asked again after the restart
        self.assertEqual(8, nv_bytes(nvram, "VO_SecurityOptions")[0])


class MachineData(FreshMachine):
    """The driver's text entries for the asset tag (Main > System IDs) and the
    serial number (Main > Set Machine Unique Data). No question binds VO_TAGS
    or VO_MUD, so the browser holds no copy: the driver keeps the edit until
    F10 saves it."""

    SYSTEM_IDS = "Down Down Down Down Down Enter"  # Main, sixth entry; then Asset Tracking Number
    SERIAL = "Down Down Down Down Enter Down Down Enter"  # Main, fifth entry; its third

    def test_serial_number_saved_with_f10_and_dropped_when_left_without(self):
        done = run("--keys", self.SERIAL + " text:SN-SIM-1 Enter Esc F10 Enter", nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual("SN-SIM-1".encode("utf-16-le").ljust(66, b"\0"), nv_bytes(self.nvram, "VO_MUD")[:66])
        # Typed, then Setup left with Esc (nothing to ask): not stored.
        left = run("--keys", self.SERIAL + " text:SN-DROP Enter Esc Esc", nvram=self.nvram)
        self.assertEqual(0, left.returncode, left.stderr)
        self.assertEqual("SN-SIM-1".encode("utf-16-le").ljust(66, b"\0"), nv_bytes(self.nvram, "VO_MUD")[:66])

    def test_asset_tag_typed_saved_and_shown_at_the_next_start(self):
        done = run("--keys", self.SYSTEM_IDS + " Enter text:LAB-4711x Backspace Enter F10 Enter", nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        tags = nv_bytes(self.nvram, "VO_TAGS")
        self.assertEqual(324, len(tags))
        self.assertEqual("LAB-4711".encode("utf-16-le").ljust(162, b"\0"), tags[:162])
        self.assertEqual(bytes(162), tags[162:], "the ownership tag stays empty")

        # Typed, then Esc: the entry is dropped; Enter opens it again on the saved value.
        shown = run("--keys", self.SYSTEM_IDS + " Enter text:zzz Esc Enter", "--screen", nvram=self.nvram)
        self.assertEqual(0, shown.returncode, shown.stderr)
        self.assertTrue(line_with(shown.stdout, "Asset Tracking Number").startswith("> "), shown.stdout)
        self.assertIn("Current Setting: LAB-4711 ", shown.stdout)
        self.assertIn("Press the space key followed by the enter key to clear current setting", shown.stdout)
        self.assertNotIn("zzz", shown.stdout)

        info = run("--keys", "Enter", "--screen", "--size", "80x40", nvram=self.nvram)  # System Information
        self.assertEqual(0, info.returncode, info.stderr)
        self.assertIn("LAB-4711", line_with(info.stdout, "Asset Tracking Number"), info.stdout)


def set_nv_bytes(path, name, data):
    """Replaces the data of a variable in the NV file, as a preset store (the
    file written again whole, with its trailer)."""
    variables = read_nv(path)
    for key, (attributes, _) in list(variables.items()):
        if key[0] == name:
            variables[key] = (attributes, data.hex())
    write_nv(path, variables)


class PlatformRequests(FreshMachine):
    """What the platform does with Setup's requests, seen at the next start."""

    DISPLAY_LANGUAGE = "Right Right Enter"  # Advanced, first entry
    SECURE_BOOT = "Right Right Down Down Down Enter"  # Advanced, Secure Boot Configuration
    DATE_AND_TIME = "Down Down Down Enter"  # Main, Change Date And Time

    def test_display_language_picked_shows_at_once_and_saved_at_the_next_start(self):
        # --lang sets PlatformLang at every start; the language saved in Setup wins.
        picked = run("--lang", "ja-JA", "--keys", self.DISPLAY_LANGUAGE + " Enter Down Enter", "--screen",
                     nvram=self.nvram)
        self.assertEqual(0, picked.returncode, picked.stderr)
        self.assertIn("Sprache auswählen", picked.stdout)
        self.assertIn("Erweitert", picked.stdout)
        done = run("--lang", "ja-JA", "--keys", self.DISPLAY_LANGUAGE + " Enter Down Enter F10 Enter",
                   nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(b"de-DE\0", nv_bytes(self.nvram, "PlatformLang"))

        shown = run("--lang", "ja-JA", "--keys", self.DISPLAY_LANGUAGE, "--screen", nvram=self.nvram)
        self.assertEqual(0, shown.returncode, shown.stderr)
        self.assertIn("<Deutsch>", line_with(shown.stdout, "Sprache auswählen"), shown.stdout)

    def test_secure_boot_choice_and_key_action_at_the_next_start(self):
        # Option 1: "Legacy Support Disable and Secure Boot Enable"; then Clear Secure Boot keys.
        done = run("--keys", self.SECURE_BOOT + " Enter Down Enter F10 Enter", nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        shown = run("--keys", self.SECURE_BOOT, "--screen", nvram=self.nvram)
        self.assertIn("Secure Boot Enable>", shown.stdout)

        done = run("--keys", self.SECURE_BOOT + " Down Down Enter F10 Enter", nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        shown = run("--keys", self.SECURE_BOOT, "--screen", nvram=self.nvram)
        self.assertIn("[ ]", line_with(shown.stdout, "Clear Secure Boot keys"), shown.stdout)
        # Clearing the keys turned Secure Boot off; the platform's record says it is done.
        self.assertIn("Secure Boot Disable>", shown.stdout)
        mode, no_keys, requested, done_actions = nv_bytes(self.nvram, "SecureBootState")
        self.assertEqual((2, 1, 0, 1), (mode, no_keys, requested, done_actions))

    def test_date_and_time_set_keep_running_at_the_next_start(self):
        # The host's time held still in each run, 95 seconds apart.
        done = run("--host-time", "2027-01-02T08:00:00",
                   "--keys", self.DATE_AND_TIME + " Enter text:12252030 Enter Down Enter text:235900 Enter F10 Enter",
                   nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        shown = run("--host-time", "2027-01-02T08:01:35", "--keys", self.DATE_AND_TIME, "--screen", nvram=self.nvram)
        self.assertEqual(0, shown.returncode, shown.stderr)
        self.assertIn("[12/26/2030]", line_with(shown.stdout, "Set Date"), shown.stdout)
        self.assertIn("[00:00:35]", line_with(shown.stdout, "Set Time"), shown.stdout)

    def test_serial_number_stored_in_vo_mud_reaches_system_information(self):
        self.assertEqual(0, run("--keys", "Down", nvram=self.nvram).returncode)  # the machine's variables
        mud = bytearray(nv_bytes(self.nvram, "VO_MUD"))
        mud[0:66] = "SN-SIM-2718".encode("utf-16-le").ljust(66, b"\0")
        set_nv_bytes(self.nvram, "VO_MUD", bytes(mud))
        info = run("--keys", "Enter", "--screen", "--size", "80x40", nvram=self.nvram)  # System Information
        self.assertEqual(0, info.returncode, info.stderr)
        self.assertIn("SN-SIM-2718", line_with(info.stdout, "Serial Number"), info.stdout)


class ReplicatedSetup(unittest.TestCase):
    """Main > Replicated Setup with --usb DIR as the stick: a backup made on
    one machine restored on another whose NV file starts over."""

    REPLICATED_SETUP = "Down Down Down Down Down Down Enter"  # Main, seventh entry

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.stick = os.path.join(self.dir.name, "stick")
        os.makedirs(self.stick)

    def tearDown(self):
        self.dir.cleanup()

    def test_backup_then_restore_on_a_fresh_machine(self):
        first = os.path.join(self.dir.name, "first.txt")
        done = run("--usb", self.stick, "--keys", OPEN_BOOT_OPTIONS + " Enter Down Down Enter F10 Enter", nvram=first)
        self.assertEqual(0, done.returncode, done.stderr)
        backup = run("--usb", self.stick, "--keys", self.REPLICATED_SETUP + " Enter", "--screen", nvram=first)
        self.assertEqual(0, backup.returncode, backup.stderr)
        self.assertIn("custom defaults were saved to SETUPBAK.BIN", backup.stdout)
        with open(os.path.join(self.stick, "SETUPBAK.BIN"), "rb") as f:
            self.assertEqual(b"SETUPBAK", f.read(8))

        second = os.path.join(self.dir.name, "second.txt")
        asked = run("--usb", self.stick, "--keys", self.REPLICATED_SETUP + " Down Enter", "--screen", nvram=second)
        self.assertIn("Replace all settings and custom defaults with the backup?", asked.stdout)
        self.assertIn("Yes   [ No ]", asked.stdout)  # "No" selected first
        self.assertEqual(0, nv_bytes(second, "VO_BootOptions")[3])
        restored = run("--once", "--usb", self.stick, "--keys", self.REPLICATED_SETUP + " Down Enter Left Enter",
                       nvram=second)
        self.assertEqual(3, restored.returncode, restored.stderr)  # the restore resets the machine
        self.assertEqual(2, nv_bytes(second, "VO_BootOptions")[3])

    def test_without_the_folder_it_says_so(self):
        done = run("--usb", os.path.join(self.dir.name, "none"), "--keys", "", nvram=os.path.join(self.dir.name, "n"))
        self.assertEqual(2, done.returncode)
        self.assertIn("--usb", done.stderr)


class NetworkSettings(FreshMachine):
    """Main > Update System BIOS > Network Configuration Settings: the proxy typed
    into the platform's text entry, refused with the reason or stored."""

    EDIT_PROXY = "Down Down Enter Down Down Down Down Enter Enter Down Enter"  # ticks Proxy Server first

    def test_proxy_refused_with_the_reason_then_stored(self):
        refused = run("--keys", self.EDIT_PROXY + " text:proxy.example.com Enter", "--screen", nvram=self.nvram)
        self.assertEqual(0, refused.returncode, refused.stderr)
        self.assertIn("Type the proxy as <server>:<port>", refused.stdout)
        self.assertEqual(bytes(512), nv_bytes(self.nvram, "VoNetworkTransferOptProxyServer"))

        stored = run("--keys", self.EDIT_PROXY + " text:proxy.example.com:8080 Enter", nvram=self.nvram)
        self.assertEqual(0, stored.returncode, stored.stderr)
        self.assertEqual("proxy.example.com:8080".encode("utf-16-le").ljust(512, b"\0"),
                         nv_bytes(self.nvram, "VoNetworkTransferOptProxyServer"))
        shown = run("--keys", self.EDIT_PROXY, "--screen", nvram=self.nvram)
        self.assertIn("Current Setting: proxy.example.com:8080", shown.stdout)

    def test_connection_test_reaches_the_typed_proxy_on_loopback(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        accepted = []
        thread = threading.Thread(target=lambda: accepted.append(listener.accept()[0].close()), daemon=True)
        thread.start()
        keys = self.EDIT_PROXY + " text:127.0.0.1:%d Enter Down Enter" % port
        connected = run("--network", "link", "--keys", keys, "--screen", nvram=self.nvram)
        thread.join(5)
        listener.close()
        self.assertEqual(0, connected.returncode, connected.stderr)
        self.assertEqual(1, len(accepted))
        self.assertIn("Proxy server 127.0.0.1:%d: connected." % port, connected.stdout)

        refused = run("--network", "link", "--keys", keys, "--screen", nvram=self.nvram)
        self.assertIn("The server refused the connection or did not answer.", refused.stdout)
        unplugged = run("--network", "nolink", "--keys", keys, "--screen", nvram=self.nvram)
        self.assertIn("The network interface has no link", unplugged.stdout)
        without = run("--keys", keys, "--screen", nvram=self.nvram)
        self.assertIn("No network interface was found on this machine.", without.stdout)

    NETWORK = "Down Down Enter Down Down Down Down Enter"  # the cursor on "Proxy Server"

    def test_ipv4_entries_open_only_with_manual_configuration(self):
        # Automatic grays the three entries: the cursor passes them by.
        automatic = run("--keys", self.NETWORK + " Down Down Down", "--screen", nvram=self.nvram)
        self.assertTrue(line_with(automatic.stdout, "DNS Configuration").startswith("> "), automatic.stdout)
        saved = run("--keys", self.NETWORK + " Down Down Enter Down Enter F10 Enter", nvram=self.nvram)
        self.assertEqual(0, saved.returncode, saved.stderr)
        self.assertEqual(b"\x01", nv_bytes(self.nvram, "VoNetworkTransferOptIpConfigMethods"))
        manual = run("--keys", self.NETWORK + " Down Down Down Enter", "--screen", nvram=self.nvram)
        self.assertIn("Current Setting: (none)", line_with(manual.stdout, "Current Setting"), manual.stdout)
        self.assertRegex(manual.stdout, r"─ IPv4 Address ─")

    def test_support_site_check_says_there_is_none(self):
        # Update System BIOS: its first entry with the Support Site as the source.
        shown = run("--keys", "Down Down Enter Enter", "--screen", nvram=self.nvram)
        self.assertEqual(0, shown.returncode, shown.stderr)
        self.assertIn("This platform has no support site address.", shown.stdout)


class PlatformDevices(unittest.TestCase):
    """Advanced's device entries on a machine whose profile brings the devices
    (the built-in profile from profile_tool, with platform-state variables)."""

    POWER_OPTIONS = "Right Right Down Down Down Down Down Down Down Down Enter"  # Power Management Options

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.nvram = os.path.join(self.dir.name, "nv.txt")
        tool = os.path.join(os.path.dirname(PROGRAM), "..", "..", "tools", "profile", "profile_tool")
        self.profile = json.loads(subprocess.run([tool, "default"], capture_output=True, text=True,
                                                 check=True).stdout)

    def tearDown(self):
        self.dir.cleanup()

    def run_with(self, devices, *args):
        profile = dict(self.profile)
        profile["variables"] = self.profile["variables"] + [
            {"name": name, "guid": "platform-state", "attributes": 3, "hex": data} for name, data in devices]
        path = os.path.join(self.dir.name, "profile.json")
        with open(path, "w") as f:
            json.dump(profile, f)
        return run("--profile", path, *args, nvram=self.nvram)

    def test_power_control_shown_with_the_device_and_kept_at_the_next_start(self):
        without = self.run_with([], "--keys", self.POWER_OPTIONS, "--screen")
        self.assertEqual(0, without.returncode, without.stderr)
        self.assertIn("Power Management Options", without.stdout)
        self.assertNotIn("Power Control", without.stdout)
        os.remove(self.nvram)

        device = [("DevicePowerControl", "01")]
        shown = self.run_with(device, "--keys", self.POWER_OPTIONS + " Down Down Enter F10 Enter", "--screen")
        self.assertEqual(0, shown.returncode, shown.stderr)
        self.assertIn("Power Control", shown.stdout)
        self.assertEqual(b"\x01", nv_bytes(self.nvram, "PowerControl"))
        again = self.run_with(device, "--keys", self.POWER_OPTIONS, "--screen")
        self.assertRegex(again.stdout, r"Power Control +\[X\]")
        self.assertEqual(b"\x01", nv_bytes(self.nvram, "PowerControlState"))

    def test_raid_saved_is_the_storage_mode_at_the_next_start(self):
        system_options = "Right Right Down Down Down Down Enter"  # the RAID box first
        done = run("--keys", system_options + " Enter F10 Enter", nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(2, nv_bytes(self.nvram, "HddOptions")[0])
        again = run("--keys", system_options, "--screen", nvram=self.nvram)
        self.assertRegex(again.stdout, r"Configure Storage +\[X\]")

    def test_mac_pass_through_form_refuses_a_lan_address_the_machine_lacks(self):
        mac_form = "Right Right" + " Down" * 9 + " Enter"  # MAC Address Pass Through, Advanced's last entry
        refused = run("--keys", mac_form + " Down Enter", "--screen", nvram=self.nvram)
        self.assertEqual(0, refused.returncode, refused.stderr)
        self.assertIn("This machine has no embedded LAN address to reuse.", refused.stdout)
        self.assertRegex(refused.stdout, r"Reuse Embedded LAN +\[ \]")
        done = run("--keys", mac_form + " Down Enter Enter F10 Enter", nvram=self.nvram)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(0, nv_bytes(self.nvram, "VoHBMAEmbeddedLanConfig")[0])

    def test_electronic_label_from_the_profile_shown_in_a_pop_up(self):
        labels = "Right Right" + " Down" * 9 + " Enter"  # Electronic Labels, after Power Management Options
        without = self.run_with([], "--keys", labels, "--screen")
        self.assertNotIn("Electronic Labels", without.stdout)
        os.remove(self.nvram)
        label = "WLAN module AX-200\nFCC ID: TEST-WLAN-01".encode("utf-16-le").hex()
        shown = self.run_with([("ElectronicLabelWLAN", label)], "--keys", labels + " Enter", "--screen")
        self.assertEqual(0, shown.returncode, shown.stderr)
        self.assertIn("WLAN module AX-200", shown.stdout)
        self.assertIn("FCC ID: TEST-WLAN-01", shown.stdout)


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_nv(path):
    """Every variable of an NV file: {(name, GUID): (attributes, data)}."""
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) == 4 and not line.startswith("#"):
                out[(fields[0], fields[1])] = (fields[2], fields[3])
    return out


def write_nv(path, variables):
    """An NV file of the current form (header, lines, trailer) holding variables."""
    text = "host-nv-variables 2\n# name GUID attributes data\n"
    for (name, guid), (attributes, data) in variables.items():
        text += f"{name} {guid} {attributes} {data}\n"
    text += "end %d %08x\n" % (len(variables), zlib.crc32(text.encode()))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


RESET_ONCE = 3  # setup-sim's status when a reset ended a --once run
SETUP_GUID = "FB3B9ECE-4ABA-4933-B49D-B4D67D892351"
FACTORY_GUID = "20AB3EB1-3C8F-4A4C-B87E-372426066D97"


class Saves(unittest.TestCase):
    """Saves that fail say what failed and why, keep the change pending and
    make the run fail; saves of odd-size factory texts go through."""

    SET_BUILD_ID = "Down Down Down Down Enter Down Enter text:XQ Enter"  # Main > Set Machine Unique Data > Build ID
    SAVE_CHANGES_AND_EXIT = "Esc End Enter"

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.nvram = os.path.join(self.dir.name, "nv.txt")
        self.assertEqual(0, run("--keys", "", nvram=self.nvram).returncode)

    def tearDown(self):
        os.chmod(self.dir.name, 0o755)
        self.dir.cleanup()

    def test_a_seven_byte_build_id_is_shown_and_saved(self):
        variables = read_nv(self.nvram)
        attributes, _ = variables[("BuildId", FACTORY_GUID)]
        variables[("BuildId", FACTORY_GUID)] = (attributes, "41003100420043")  # "A1B" and half a character
        write_nv(self.nvram, variables)
        shown = run("--keys", self.SET_BUILD_ID[: -len(" text:XQ Enter")], "--screen", nvram=self.nvram)
        self.assertIn("Current Setting: A1B ", shown.stdout)
        done = run("--once", "--keys", self.SET_BUILD_ID + " " + self.SAVE_CHANGES_AND_EXIT, nvram=self.nvram)
        self.assertEqual(RESET_ONCE, done.returncode, done.stderr)  # saved, then the reset
        self.assertEqual("XQ\0".encode("utf-16-le"), nv_bytes(self.nvram, "BuildId")[:6])

    def test_a_read_only_nv_file_or_folder_fails_the_save_with_its_reason(self):
        for what, target, mode in (("file", self.nvram, 0o444), ("folder", self.dir.name, 0o555)):
            with self.subTest(what):
                before = read_text(self.nvram)
                os.chmod(target, mode)
                keys = "--keys", OPEN_BOOT_OPTIONS + " Enter Down Down Enter F10 Enter"
                done = run(*keys, "--screen", nvram=self.nvram)
                self.assertNotEqual(0, done.returncode)
                self.assertIn("the NV file was not written", done.stderr)
                # The pop-up names what failed and why; the screen is printed all the same.
                self.assertIn("The changes could not be saved.", done.stdout)
                self.assertIn("VO_BootOptions: the variable store could not be written.", done.stdout)
                self.assertIn("read-only", done.stdout)
                self.assertEqual(before, read_text(self.nvram))
                self.assertEqual(0o444 if what == "file" else 0o644, os.stat(self.nvram).st_mode & 0o777)
                # The change is still pending: Esc asks about it.
                pending = run("--keys", OPEN_BOOT_OPTIONS + " Enter Down Down Enter F10 Enter Enter Esc Esc",
                              "--screen", nvram=self.nvram)
                self.assertIn("Changes have not saved. Save Changes and exit?", pending.stdout)
                os.chmod(target, 0o644 if what == "file" else 0o755)

    def test_save_changes_and_exit_that_fails_stays_and_says_why(self):
        os.chmod(self.nvram, 0o444)
        done = run("--keys", self.SET_BUILD_ID + " " + self.SAVE_CHANGES_AND_EXIT, "--screen", nvram=self.nvram)
        os.chmod(self.nvram, 0o644)
        self.assertNotEqual(0, done.returncode)
        # The driver holds the Build ID edit and tells what it could not store, and why.
        self.assertIn("Build ID", done.stdout)
        self.assertIn("Device Error", done.stdout)
        self.assertIn("the NV file was not written", done.stderr)
        self.assertIn("read-only", done.stderr)


class KillDuringSaves(unittest.TestCase):
    """Each defaults action that writes a set of variables, killed at random
    moments: a later start finds every variable of the set old or new, never
    mixed."""

    RUNS = int(os.environ.get("KILL_RUNS", "12"))  # KILL_RUNS=200 for a long run
    SAVE_CUSTOM = "End Up Up Up Up Enter Enter Esc"
    APPLY_CUSTOM = "End Up Up Up Enter Enter"
    APPLY_FACTORY = "End Up Up Enter Enter"

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.base = os.path.join(self.dir.name, "base.txt")
        self.assertEqual(0, run("--keys", "", nvram=self.base).returncode)

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def changed_settings(self, path):
        """Every setting changed away from what the machine started with."""
        variables = read_nv(path)
        for key, (attributes, data) in list(variables.items()):
            name, guid = key
            if guid == SETUP_GUID and name not in ("BiosInstallDate", "PlatformLang") and "_CUSTOM" not in name:
                variables[key] = (attributes, bytes((b + 1) & 0xFF for b in bytes.fromhex(data)).hex())
        write_nv(path, variables)

    def started(self, path):
        """The variables after a start of Setup on a copy of the file (which
        completes a set cut short), those the action may write only."""
        copy = path + ".started"
        shutil.copy(path, copy)
        done = run("--once", "--keys", "", nvram=copy)
        self.assertEqual(0, done.returncode, done.stderr)
        return {k: v for k, v in read_nv(copy).items() if k[1] in (SETUP_GUID,) and k[0] != "BiosInstallDate"}

    @staticmethod
    def journal_in(path):
        try:
            return "VariableSetJournal " in read_text(path)
        except (OSError, UnicodeDecodeError):
            return False

    def play(self, start, target, keys, kill_at=None, after_journal=None):
        """Plays keys on a copy of start; kills the run kill_at seconds after
        it began, or after_journal seconds after the journal of a set showed
        up in the file. Returns the run's length and the journal's time span
        (first seen, last seen) in seconds from the start."""
        shutil.copy(start, target)
        began = time.monotonic()
        child = subprocess.Popen([PROGRAM, "--nvram", target, "--once", "--keys", keys],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seen = []
        while child.poll() is None:
            now = time.monotonic() - began
            if self.journal_in(target):
                seen.append(now)
            if kill_at is not None and now >= kill_at:
                break
            if after_journal is not None and seen and now >= seen[0] + after_journal:
                break
            time.sleep(0.001)
        child.kill()
        child.wait()
        return time.monotonic() - began, (seen[0], seen[-1]) if seen else None

    def kill_runs(self, start, keys, pick):
        """Plays keys on copies of start, killed at random moments (half of
        them while the set is being written); a start afterwards must find
        the set whole, old or new."""
        reference = self.path("reference.txt")
        duration, window = self.play(start, reference, keys)
        self.assertIsNotNone(window, "the action writes its set through the journal")
        old, new = pick(self.started(start)), pick(self.started(reference))
        differing = [k for k in new if old.get(k) != new.get(k)]
        self.assertGreater(len(differing), 1, "the action changes a set of variables")
        rng = random.Random(os.environ.get("KILL_SEED"))
        cut = 0
        for run_index in range(self.RUNS):
            target = self.path("killed.txt")
            if run_index % 2 == 0:
                self.play(start, target, keys, kill_at=rng.uniform(0.3 * duration, 1.05 * duration))
            else:
                self.play(start, target, keys, after_journal=rng.uniform(0, 1.2 * (window[1] - window[0])))
            cut += self.journal_in(target)
            after = pick(self.started(target))
            sides = {"old" if after.get(k) == old.get(k) else "new" if after.get(k) == new.get(k) else "other"
                     for k in differing}
            self.assertIn(sides, ({"old"}, {"new"}), f"run {run_index}: {sides}")
        print(f"\n{self.id()}: {self.RUNS} runs, {cut} cut while the set was being written, 0 mixed",
              file=sys.stderr)

    def settings(self, variables):
        return {k: v for k, v in variables.items() if "_CUSTOM" not in k[0]}

    def custom_set(self, variables):
        return {k: v for k, v in variables.items() if k[0].endswith("_CUSTOM")}

    def test_apply_factory_defaults(self):
        self.changed_settings(self.base)
        self.kill_runs(self.base, self.APPLY_FACTORY, self.settings)

    def test_save_custom_defaults(self):
        # A previous set, saved from the machine as it started; then other settings.
        self.assertEqual(0, run("--keys", self.SAVE_CUSTOM, nvram=self.base).returncode)
        self.changed_settings(self.base)
        self.kill_runs(self.base, self.SAVE_CUSTOM, self.custom_set)

    def test_apply_custom_defaults(self):
        # Custom defaults saved from changed settings, then the factory ones applied.
        self.changed_settings(self.base)
        self.assertEqual(0, run("--keys", self.SAVE_CUSTOM, nvram=self.base).returncode)
        self.assertEqual(RESET_ONCE, run("--once", "--keys", self.APPLY_FACTORY, nvram=self.base).returncode)
        self.kill_runs(self.base, self.APPLY_CUSTOM, self.settings)


class Tpm(FreshMachine):
    """The built-in machine's TPM: "TPM State" and "Clear TPM" saved on
    Security > TPM Embedded Security are in force at the next start."""

    TPM_PAGE = "Right Down Down Enter"  # Security > TPM Embedded Security, on "TPM State"

    def test_state_and_clear_take_effect_at_the_next_start(self):
        # "TPM State" on (the built-in machine then locks it and the cursor
        # moves on to "Clear TPM"), "Clear TPM: On next boot", F10.
        saved = run("--keys", self.TPM_PAGE + " Enter Enter Down Enter F10 Enter", nvram=self.nvram)
        self.assertEqual(0, saved.returncode, saved.stderr)
        self.assertEqual(bytes([1, 1, 1, 0]), nv_bytes(self.nvram, "TpmOptions"))
        self.assertIsNone(nv_bytes(self.nvram, "TpmClearCount"))  # nothing before the next start
        again = run("--keys", self.TPM_PAGE, "--screen", nvram=self.nvram)
        self.assertEqual(0, again.returncode, again.stderr)
        self.assertRegex(again.stdout, r"TPM State +\[X\]")
        self.assertRegex(again.stdout, r"Clear TPM +<No>")
        self.assertEqual(b"\x01\x00\x00\x00", nv_bytes(self.nvram, "TpmClearCount"))
        self.assertEqual(bytes([1, 1, 0, 0]), nv_bytes(self.nvram, "TpmOptions"))


class DrivePasswords(FreshMachine):
    """Diskward on the built-in machine's system drive: enabled with a User
    password; at the next start the drive is locked and asked for, unlocked
    it shows its state, left locked it cannot be managed."""

    DRIVE_PAGE = "Right Down Down Down Down Enter Enter Enter"  # Hard Drive Utilities > Diskward > Drive 1
    PASSWORD = "Drive#01"

    def test_enabled_drive_is_unlocked_at_the_next_start_and_keeps_no_password(self):
        typed = f"text:{self.PASSWORD} Enter"
        enabled = run("--keys", f"{self.DRIVE_PAGE} Down Enter {typed} {typed}", "--screen", nvram=self.nvram)
        self.assertEqual(0, enabled.returncode, enabled.stderr)
        self.assertIn("Diskward is enabled on this drive.", enabled.stdout)
        self.assertEqual(bytes([1, 1] + [0] * 10), nv_bytes(self.nvram, "VO_Diskward"))

        asked = run("--keys", "", "--screen", nvram=self.nvram)
        self.assertIn("Drive 1: SATA SSD 512GB is locked.", asked.stdout)
        self.assertIn("\u2502 _ ", asked.stdout)  # the masked entry, empty
        unlocked = run("--keys", f"{typed} {self.DRIVE_PAGE} Down Enter text:wrong-pw Enter", "--screen",
                       nvram=self.nvram)
        self.assertEqual(0, unlocked.returncode, unlocked.stderr)
        self.assertIn("The password is neither the drive's User nor its Master password.", unlocked.stdout)
        self.assertIn("The drive takes 4 more wrong passwords until it is power cycled.", unlocked.stdout)
        self.assertEqual(bytes([1, 1] + [0] * 10), nv_bytes(self.nvram, "VO_Diskward"))

        left_locked = run("--keys", f"Esc Enter {self.DRIVE_PAGE}", "--screen", nvram=self.nvram)
        self.assertIn("Cycle power to manage Diskward on this drive.", left_locked.stdout)
        self.assertNotIn("Disable Diskward", left_locked.stdout)
        self.assertEqual(bytes([1, 1, 0, 1] + [0] * 8), nv_bytes(self.nvram, "VO_Diskward"))

        with open(self.nvram, "rb") as f:
            stored = f.read().lower()
        for form in (self.PASSWORD.encode(), self.PASSWORD.encode("utf-16-le")):
            for needle in (form, form.hex().encode()):
                self.assertNotIn(needle.lower(), stored)
        for shown in (enabled, asked, unlocked, left_locked):
            self.assertNotIn(self.PASSWORD, shown.stdout + shown.stderr)

    def test_secure_erase_takes_the_drive_password_and_leaves_the_drive_without_one(self):
        typed = f"text:{self.PASSWORD} Enter"
        # Diskward enabled, back to Hard Drive Utilities, Secure Erase > Drive 1,
        # Yes at the warning, the drive's password.
        erased = run("--keys", f"{self.DRIVE_PAGE} Down Enter {typed} {typed} Enter Esc Esc Down Enter Enter "
                     f"Left Enter {typed}", "--screen", nvram=self.nvram)
        self.assertEqual(0, erased.returncode, erased.stderr)
        self.assertIn("Drive 1: SATA SSD 512GB was erased.", erased.stdout)
        self.assertIn("Diskward is disabled on it.", erased.stdout)
        self.assertIn("Drive 2: NVMe SSD 256GB (no drive security", erased.stdout)
        # One count per drive: the first erased once.
        self.assertEqual(bytes([1] + [0] * 7), nv_bytes(self.nvram, "DriveErasures"))

        after = run("--keys", "", "--screen", nvram=self.nvram)
        self.assertNotIn("is locked.", after.stdout)  # no User password left to unlock with
        self.assertEqual(bytes([1, 0] + [0] * 10), nv_bytes(self.nvram, "VO_Diskward"))
        for shown in (erased, after):
            self.assertNotIn(self.PASSWORD, shown.stdout + shown.stderr)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
