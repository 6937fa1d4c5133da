"""Shared pieces of the firmware tests: where the images are, how a check
fails (with the console lines that show why), and how a test script ends."""

import os
import re
import sys
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "firmware", "qemu"))

import run_qemu  # noqa: E402

# Every result line of the test app starts with this.
PREFIX = "SETUPTEST: "


class CheckFailed(Exception):
    pass


def image(name):
    """Path of a built image; the image folder is the script's first argument."""
    folder = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("SETUP_UEFI_IMAGE_DIR", "")
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        raise CheckFailed("%s is not built: run `cmake --build --preset host` first" % path)
    return path


def images(*names):
    return [image(n) for n in names]


def profile_tool():
    """Path of the host build's profile_tool, the script's second argument."""
    path = sys.argv[2] if len(sys.argv) > 2 else ""
    if not os.path.isfile(path):
        raise CheckFailed("profile_tool %r is not built: run `cmake --build --preset host` first" % path)
    return path


def check(condition, message, boot):
    if not condition:
        raise CheckFailed("%s\n%s" % (message, boot.describe()))


def check_ended(boot, timeout, message):
    """The machine ended by itself within timeout: with -no-reboot a reset,
    and a shutdown, end QEMU with status 0. A machine that hangs is killed
    when the time runs out, which gives another status and fails the check,
    as does a processor exception."""
    status = boot.wait_exit(timeout)
    check(status == 0 and not boot.crashed, "%s (QEMU status %r)" % (message, status), boot)


def wait_log(boot, pattern, timeout=110):
    """Waits for pattern in the console log; fails the check with the console
    lines when the boot crashes, ends or times out first."""
    try:
        return boot.wait_log(pattern, timeout=timeout)
    except run_qemu.FirmwareError as e:
        raise CheckFailed("%s\n%s" % (e, boot.describe()))


def wait_screen(boot, pattern, timeout=90):
    """Waits for pattern on the screen grid, as wait_log does for the log."""
    try:
        return boot.wait_screen(pattern, timeout=timeout)
    except run_qemu.FirmwareError as e:
        raise CheckFailed("%s\n%s" % (e, boot.describe()))


def attribute_of(boot, text):
    """The colour of the first cell of text on the screen, or None."""
    with boot._cond:
        for row, line in enumerate(boot.console.screen_lines()):
            at = line.find(text)
            if at >= 0:
                return boot.console.attrs[row][at]
    return None


def select(boot, text, key="down", limit=30):
    """Presses key until the form browser has selected the statement that
    starts with text."""
    for _ in range(limit):
        selected = boot.selected() or ""
        if selected.startswith(text):
            return
        boot.press(key)
        # The screen may settle before the browser has moved the highlight.
        try:
            boot.wait_until(lambda console: (console.selected() or "") != selected, timeout=10)
        except run_qemu.FirmwareError:
            pass
    raise CheckFailed("could not select %r (selected: %r)\n%s" % (text, boot.selected(), boot.describe()))


def open_form(boot, prompt, shows):
    """Selects the entry that starts with prompt, opens it with Enter and
    waits for shows on the new form."""
    select(boot, prompt)
    boot.press("enter")
    wait_screen(boot, shows)
    boot.settle()


def type_password(boot, prompt, text):
    """Types text into the password box that shows prompt, checks that the
    field shows one '*' a character, then presses Enter."""
    wait_screen(boot, re.escape(prompt))
    boot.settle()
    for ch in text:
        boot.press(ch, quiet=0.2)
    check(re.search(r"│ \*{%d}" % len(text), boot.screen()), "the field does not show one '*' each", boot)
    boot.press("enter")


def run_app(boot):
    """Waits until the test app has printed its last line."""
    wait_log(boot, r"(?m)^" + re.escape(PREFIX) + "END")


def check_loaded(boot, name):
    """The shell's `load` of name reported Success."""
    rx = re.escape(name) + r"' loaded at [0-9A-Fa-f]+ - Success"
    check(re.search(rx, boot.plain_log()), "the shell did not report Success for `load %s`" % name, boot)


def results(boot):
    """The test app's result lines as a dict: check name -> result text."""
    out = {}
    for line in boot.lines(PREFIX):
        name, _, value = line.partition(" ")
        out[name] = value.strip()
    return out


def app_lines(boot, kind):
    """The test app's result lines that start with kind ("Var:", "Route:",
    ...), in the order printed, without kind: "<name> <rest>"."""
    return [l[len(kind):] for l in boot.lines(PREFIX) if l.startswith(kind)]


def variables(boot):
    """Every "Var:" line, in order: a list of (name, attributes, bytes);
    attributes and bytes are None when the variable could not be read."""
    out = []
    for line in app_lines(boot, "Var:"):
        m = re.match(r"(\S+) attributes=(0x[0-9A-F]+) data=([0-9a-f ]*)$", line)
        if m:
            out.append((m.group(1), int(m.group(2), 16), bytes.fromhex(m.group(3))))
        else:
            out.append((line.split(" ")[0], None, None))
    return out


def signed_image(name):
    """Path of the signed copy of a built image (made when sbsign and the
    firmware's test key are installed)."""
    path = os.path.join(os.path.dirname(image("SetupDriver.efi")), "signed", os.path.basename(name))
    if not os.path.isfile(path):
        raise CheckFailed("%s is not built: the build signs images when sbsign, openssl and the ovmf package's "
                          "test key are installed (scripts/install-deps)" % path)
    return path


def main(test, secure_boot=False, tpm=False, tpm_ppi=True):
    """Runs test(machine) on a fresh machine; exit status 0 on success.
    secure_boot: the secure-boot firmware with the test keys enrolled,
    started through the signed BootScript.efi. tpm: with a software TPM;
    tpm_ppi: its device with the physical-presence region."""
    try:
        if secure_boot:
            machine = run_qemu.Machine(secure_boot=True, boot_image=signed_image("BootScript.efi"), tpm=tpm,
                                       tpm_ppi=tpm_ppi)
        else:
            machine = run_qemu.Machine(tpm=tpm, tpm_ppi=tpm_ppi)
    except (run_qemu.FirmwareError, CheckFailed) as e:
        print("FAIL: %s" % e)
        return 1
    try:
        test(machine)
    except Exception as e:
        # Keep the variable store and console logs for a look.
        machine.keep = True
        if isinstance(e, (CheckFailed, run_qemu.FirmwareError)):
            print("FAIL: %s" % e)
        else:
            traceback.print_exc()
            print("FAIL: %s" % e)
        print("files kept in %s" % machine.workdir)
        return 1
    finally:
        machine.close()
    print("PASS")
    return 0
