"""Forms compiler encoding rules on small descriptions, and the dump tool on
the built packages and on damaged input."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
TOOLS = os.path.join(ROOT, "tools", "forms")
sys.path.insert(0, TOOLS)

import formsc  # noqa: E402
import setupvars  # noqa: E402

GENERATED = sys.argv[1] if len(sys.argv) > 1 else None
VARIABLES = setupvars.load(os.path.join(ROOT, "driver", "content", "setup_variables.def"))

HEAD = """formset 23D6D0FE-1F6F-4260-8AE2-5E97BF09B0C9 title 1 help 111 classguid E58809F8-FBC1-48E2-883A-A30FDC4B441E
  varstore SetupMemFlags
  form 0x1 title 2
"""


def compile_formset(body):
    with tempfile.NamedTemporaryFile("w", suffix=".forms", delete=False) as f:
        f.write(HEAD + body)
        path = f.name
    try:
        return formsc.compile_formset(VARIABLES, path)
    finally:
        os.unlink(path)


def compile_text(body):
    _, package = compile_formset(body)
    # Skip the package header, FORM_SET (39), VARSTORE (23 + 13), FORM (6).
    start = 4 + 39 + 23 + len("SetupMemFlags") + 6
    return package[start:-4]  # drop the form's and the formset's END


class Conditions(unittest.TestCase):
    def test_single_term_has_no_expression_scope(self):
        ifr = compile_text("    hide if [0x2F]=0\n      subtitle 5\n")
        self.assertEqual(ifr.hex(), "0a82" "12062f000000" "0287050000000029022902")

    def test_multi_term_scope_opens_on_first_term_and_closes_after_last_operator(self):
        ifr = compile_text("    gray if [0x1E]=0 or [0x11]=0\n      subtitle 5\n")
        self.assertEqual(ifr.hex(), "1982" "12861e000000" "120611000000" "1602" "2902"
                                    "0287050000000029022902")

    def test_left_to_right_parentheses_and_not_in_postfix(self):
        ifr = compile_text("    hide if not (([0x56]=0 or [0x71]=0) and [0x90]=0)\n      subtitle 5\n")
        codes = []
        i = 2
        while ifr[i] != 0x02:
            codes.append(ifr[i])
            i += ifr[i + 1] & 0x7F
        self.assertEqual(codes, [0x12, 0x12, 0x16, 0x12, 0x15, 0x17, 0x29])

    def test_less_than_is_an_or_chain(self):
        ifr = compile_text("    hide if [0x2E]<3 or [0x2D]=0\n      subtitle 5\n")
        codes = [ifr[i] for i in (2, 8, 14, 16, 22, 24, 30)]
        self.assertEqual(codes, [0x12, 0x12, 0x16, 0x12, 0x16, 0x12, 0x16])


class Statements(unittest.TestCase):
    def test_checkbox_numeric_and_oneof_bytes(self):
        ifr = compile_text("    checkbox 7 question 0x13 store SetupMemFlags+3 default callback\n"
                           "    numeric 8 question 0x14 store SetupMemFlags+0 width 2 min 1 max 9 step 1 default 3\n"
                           "    oneof 9 question 0x15 store SetupMemFlags+1\n"
                           "      option 2 10\n"
                           "      option 5 11 default\n")
        checkbox = "068e" "0700" "6f00" "1300" "1a00" "0300" "04" "01" "2902"
        numeric = "0794" "0800" "6f00" "1400" "1a00" "0000" "00" "11" "0100" "0900" "0100" \
                  "5b07" "0000" "01" "0300" "2902"
        oneof = "0591" "0900" "6f00" "1500" "1a00" "0100" "00" "10" "02" "05" "00" \
                "0907" "0a00" "00" "00" "02" "0907" "0b00" "10" "00" "05" "2902"
        self.assertEqual(ifr.hex(), checkbox + numeric + oneof)

    def test_storage_outside_the_varstore_is_refused(self):
        with self.assertRaisesRegex(formsc.Error, "outside"):
            compile_text("    numeric 8 question 0x14 store SetupMemFlags+3 width 2 min 0 max 9 step 0\n")

    def test_undeclared_varstore_and_duplicate_question_are_refused(self):
        with self.assertRaisesRegex(formsc.Error, "not declared"):
            compile_text("    checkbox 7 question 0x13 store VO_TAGS+0\n")
        with self.assertRaisesRegex(formsc.Error, "twice"):
            compile_text("    checkbox 7 question 0x13 store SetupMemFlags+0\n"
                         "    checkbox 7 question 0x13 store SetupMemFlags+1\n")


class QuestionNames(unittest.TestCase):
    def test_a_name_emits_no_byte_and_becomes_a_constant(self):
        plain = compile_text("    action 7 question 0x1234 callback\n")
        self.assertEqual(compile_text("    action 7 question 0x1234 name SaveAll callback\n"), plain)
        fc, _ = compile_formset("    action 7 question 0x1234 name SaveAll callback\n")
        header = formsc.emit_ids([("Main", fc, b"")])
        self.assertIn("inline constexpr UINT16 kSaveAll = 0x1234;", header)
        self.assertIn("namespace question_id {", header)

    def test_bad_and_conflicting_names_are_refused(self):
        with self.assertRaisesRegex(formsc.Error, "CamelCase"):
            compile_text("    action 7 question 0x1234 name save_all\n")
        with self.assertRaisesRegex(formsc.Error, "twice"):
            compile_text("    action 7 question 0x1234 name SaveAll\n"
                         "    action 8 question 0x1235 name SaveAll\n")
        first, _ = compile_formset("    action 7 question 0x1234 name SaveAll\n")
        second, _ = compile_formset("    action 7 question 0x1235 name SaveAll\n")
        with self.assertRaisesRegex(formsc.Error, "0x1234 in Main and 0x1235 in Advanced"):
            formsc.emit_ids([("Main", first, b""), ("Advanced", second, b"")])


def dump(path, *extra):
    return subprocess.run([sys.executable, os.path.join(TOOLS, "forms_dump.py"), path, *extra],
                          capture_output=True, text=True)


@unittest.skipUnless(GENERATED, "needs the generated packages")
class Dump(unittest.TestCase):
    def test_every_built_package_dumps(self):
        for name in ("UefiDrivers", "Main", "Security", "Advanced"):
            result = dump(os.path.join(GENERATED, name + ".bin"))
            self.assertEqual(result.returncode, 0, name + result.stderr)
            self.assertIn("formset ", result.stdout)
        main = dump(os.path.join(GENERATED, "Main.bin")).stdout
        self.assertIn('hide if [0x2F]=0 or [0x26]=1 or [0x26]=2', main)
        self.assertIn('subtitle #394 "BASIC SYSTEM INFORMATION"', main)
        self.assertIn("hidden question 0x2E VoCpuFlags+2 (2 bytes) range 0..65535", main)
        security = dump(os.path.join(GENERATED, "Security.bin"), "--storage").stdout
        self.assertIn("gray if SetupMiscMemFlags[0]=0 or PwDisplay[0]=1\n", security)

    def test_damaged_package_is_reported_not_crashed(self):
        with open(os.path.join(GENERATED, "Main.bin"), "rb") as f:
            data = f.read()
        cases = {
            "cut": struct.pack("<I", 300) + data[4:300],           # package runs past the end
            "zero length": data[:47] + b"\x5f\x00" + data[49:],     # an opcode of length 0
            "open scope": struct.pack("<I", 4 + 4 + 39) + struct.pack("<I", (4 + 39) | 0x02000000) + data[8:47],
        }
        for name, blob in cases.items():
            with tempfile.NamedTemporaryFile(suffix=".bin", delete=False) as f:
                f.write(blob)
                path = f.name
            try:
                result = dump(path, "--no-strings")
            finally:
                os.unlink(path)
            self.assertEqual(result.returncode, 1, name)
            self.assertIn("forms_dump:", result.stderr, name)
            self.assertNotIn("Traceback", result.stderr, name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
