"""The string compiler refuses malformed sources and builds what translators deliver."""

import os
import shutil
import struct
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "strings"))

import dump_strings  # noqa: E402
import string_source  # noqa: E402
import strings_compiler  # noqa: E402
import texts_table  # noqa: E402

SOURCES = os.path.join(ROOT, "driver", "content", "strings")

CONFIRM_SAVE_CUSTOM_DEFAULTS = '"Are you sure you want to save your current settings as custom defaults?"'
FIRMWARE_HEADING = '"FIRMWARE ' + "-" * 73 + '"'


class Sources:
    """A scratch copy of the English file plus translations written by a test."""

    def __init__(self):
        self.dir = tempfile.mkdtemp()
        shutil.copy(os.path.join(SOURCES, "en-US.txt"), self.dir)

    def write(self, tag, text):
        with open(os.path.join(self.dir, tag + ".txt"), "w", encoding="utf-8") as f:
            f.write(text)

    def template(self, tag):
        reference = string_source.parse_source(os.path.join(self.dir, "en-US.txt"), "en-US")
        return strings_compiler.render_template(reference, tag)

    def load(self, strict=False):
        warnings = []
        _, languages = string_source.load_all(self.dir, strict=strict, warn=warnings.append)
        return dict(languages), warnings

    def close(self):
        shutil.rmtree(self.dir)


class CompilerTest(unittest.TestCase):
    def setUp(self):
        self.sources = Sources()

    def tearDown(self):
        self.sources.close()

    def test_refuses_malformed_translations(self):
        de = self.sources.template("de-DE")
        cases = [
            ("unknown escape", de.replace('"Deutsch"', '"Deu\\qtsch"'), "unknown escape"),
            ("id out of range", de + '587 STR_EXTRA "x"\n', "out of range"),
            ("id zero", de + '0 STR_EXTRA "x"\n', "out of range"),
            ("duplicate id", de + '2 STR_LAN_WLAN_AUTO_SWITCHING "x"\n', "duplicate id 2"),
            ("never-translated id", de + '7 STR_POWER_ON_WHEN_AC_DETECTED "x"\n', "never translated"),
            ("symbol of another id", de.replace("2 STR_LAN_WLAN_AUTO_SWITCHING", "2 STR_INTEGRATED_MICROPHONE"),
             "duplicate symbol"),
            ("wrong symbol", de.replace("2 STR_LAN_WLAN_AUTO_SWITCHING", "2 STR_LAN_SWITCHING"), "is STR_LAN_WLAN"),
            ("wrong language tag", de.replace("language de-DE", "language de-AT"), "expected de-DE"),
            ("no language directive", de.replace("language de-DE", ""), "before the 'language'"),
            ("wrong language name", de.replace('"Deutsch"', '"German"'), "language name"),
            ("unterminated text", de.replace('"Deutsch"', '"Deutsch'), "unterminated"),
            ("entry without text", de.replace('1 STR_LANGUAGE_NAME "Deutsch"', "1 STR_LANGUAGE_NAME"), "no text"),
            ("not UCS-2", de.replace('"Deutsch"', '"Deutsch\U0001F600"'), "not a UCS-2"),
            ("stray continuation", de.replace("language de-DE\n", 'language de-DE\n    "x"\n'), "continuation"),
            ("placeholder changed", de.replace('111 STR_EMPTY ""', '111 STR_EMPTY "-"'), "must stay ''"),
            ("heading not padded", de.replace('"SERVICE ---', '"SERVICE ----'), "a heading is"),
            ("heading without text", de.replace('"SERVICE ', '"--------'), "a heading is"),
            ("lines lost", de.replace('"  - Update System ROM\\r\\n"', '"  - Update System ROM "'), "has 6 lines"),
            ("indent lost", de.replace('"    This selection', '"This selection'), "start with 4 blanks"),
            ("line of 85 columns", de.replace(CONFIRM_SAVE_CUSTOM_DEFAULTS, '"' + "x" * 85 + '"'),
             "85 columns wide, more than 84"),
            ("wide characters count two", de.replace(CONFIRM_SAVE_CUSTOM_DEFAULTS, '"' + "設" * 43 + '"'),
             "86 columns wide"),
            ("line-broken help too wide", de.replace('"    settings are protected"', '"    ' + "y" * 81 + '"'),
             "line 6 is 85 columns wide"),
            ("heading of 82 characters, 89 columns", de.replace(FIRMWARE_HEADING, '"ファームウェア ' + "-" * 74 + '"'),
             "dashes up to 82 columns"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                self.sources.write("de-DE", text)
                with self.assertRaises(string_source.SourceError) as caught:
                    self.sources.load()
                self.assertIn(message, str(caught.exception))

    def test_accepts_texts_within_the_width_rule(self):
        de = self.sources.template("de-DE")
        paragraph = "Enable the embedded Trusted Platform Module (TPM) for use. " * 4
        cases = [
            ("line of 84 columns", de.replace(CONFIRM_SAVE_CUSTOM_DEFAULTS, '"' + "x" * 84 + '"')),
            ("42 wide characters", de.replace(CONFIRM_SAVE_CUSTOM_DEFAULTS, '"' + "設" * 42 + '"')),
            ("heading padded to 82 columns", de.replace(FIRMWARE_HEADING, '"ファームウェア ' + "-" * 67 + '"')),
            ("paragraph the English lets run past 84", self._replace_text(de, 35, paragraph)),
        ]
        for name, text in cases:
            with self.subTest(name):
                self.sources.write("de-DE", text)
                languages, _ = self.sources.load()
                self.assertIn(208, languages["de-DE"])

    def _replace_text(self, source, string_id, text):
        lines = source.split("\n")
        index = next(k for k, line in enumerate(lines) if line.startswith(f"{string_id} "))
        symbol = lines[index].split()[1]
        lines[index] = f'{string_id} {symbol} "{text}"'
        return "\n".join(lines)

    def test_template_points_to_the_glossary_for_key_names(self):
        header = self.sources.template("fr-FR").split("language fr-FR")[0]
        prose = " ".join(line.lstrip("# ") for line in header.splitlines())
        self.assertIn("driver/content/strings/README.md", prose)
        kept = [sentence for sentence in prose.split(". ") if "stay as they are" in sentence]
        self.assertTrue(kept)
        for key in ("Esc", "Enter"):
            self.assertFalse(any(key in sentence for sentence in kept), kept)
        self.assertIn("dashes up to 82 columns", self.sources.template("ja-JA"))

    def test_refuses_per_language_exclusions(self):
        for tag, string_id in (("da-DA", 194), ("fr-FR", 146), ("ja-JA", 150)):
            with self.subTest(tag):
                reference = string_source.parse_source(os.path.join(self.sources.dir, "en-US.txt"))
                extra = strings_compiler.format_entry(string_id, reference.entries[string_id].symbol, "x")
                self.sources.write(tag, self.sources.template(tag) + extra)
                with self.assertRaises(string_source.SourceError) as caught:
                    self.sources.load()
                self.assertIn(f"not carried by {tag}", str(caught.exception))
                os.remove(os.path.join(self.sources.dir, tag + ".txt"))

    def test_template_carries_exactly_the_listed_ids(self):
        expected_counts = {"da-DA": 461, "de-DE": 462, "fr-FR": 461, "ja-JA": 448, "zh-TW": 462}
        for tag, count in expected_counts.items():
            self.sources.write(tag, self.sources.template(tag))
        languages, warnings = self.sources.load()
        for tag, count in expected_counts.items():
            self.assertEqual(len(languages[tag]), count, tag)
            self.assertEqual(set(languages[tag]), string_source.expected_ids(tag))
        self.assertEqual(languages["ja-JA"][1], "にほんご")
        self.assertEqual(len(warnings), 1)  # the languages not written here

    def test_missing_and_partial_translations_warn_or_fail_when_strict(self):
        de = self.sources.template("de-DE")
        self.sources.write("de-DE", de.replace('2 STR_LAN_WLAN_AUTO_SWITCHING "LAN / WLAN Auto Switching"\n', ""))
        languages, warnings = self.sources.load()
        self.assertEqual(languages["es-ES"], {1: "Español"})
        self.assertNotIn(2, languages["de-DE"])
        self.assertTrue(any("de-DE.txt lacks 1 ids" in w for w in warnings))
        self.assertTrue(any("es-ES" in w for w in warnings))
        with self.assertRaises(string_source.SourceError):
            self.sources.load(strict=True)

    def test_refuses_a_file_of_an_unknown_language(self):
        self.sources.write("ja-JP", self.sources.template("ja-JA").replace("language ja-JA", "language ja-JP"))
        with self.assertRaises(string_source.SourceError) as caught:
            self.sources.load()
        self.assertIn("ja-JP.txt: not a language", str(caught.exception))

    def test_english_must_be_complete(self):
        path = os.path.join(self.sources.dir, "en-US.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace('585 STR_OPTION_ROM_MANAGEMENT_HOTKEY', '# 585'))
        with self.assertRaises(string_source.SourceError) as caught:
            self.sources.load()
        self.assertIn("ids missing: 585", str(caught.exception))

    def test_translations_carry_english_where_they_translate_nothing(self):
        # The files list only what they translate; every package carries all
        # 585 ids, the English text where the file has none.
        de = self.sources.template("de-DE").replace('"LAN / WLAN Auto Switching"', '"LAN / WLAN-Umschaltung"')
        self.sources.write("de-DE", de)
        self.sources.write("ja-JA", self.sources.template("ja-JA"))
        english = string_source.parse_source(os.path.join(self.sources.dir, "en-US.txt"), "en-US")
        _, languages = string_source.load_all(self.sources.dir, warn=lambda message: None)
        self.assertNotIn(7, dict(languages)["de-DE"])  # the source does not carry it
        array = strings_compiler.build_array(languages)
        packages = {tag: texts for _, _, tag, _, texts in dump_strings.parse_array(array)}
        for tag in ("de-DE", "ja-JA", "es-ES"):  # es-ES: no file at all
            self.assertEqual(set(packages[tag]), set(range(1, 587)), tag)
        self.assertEqual(packages["de-DE"][2], "LAN / WLAN-Umschaltung")
        self.assertEqual(packages["de-DE"][7], english.entries[7].text)
        self.assertEqual(packages["de-DE"][1], "Deutsch")
        for string_id in range(147, 161):  # ja-JA's own exclusions: the names of the languages
            self.assertEqual(packages["ja-JA"][string_id], english.entries[string_id].text)
        self.assertEqual(packages["es-ES"][1], "Español")
        self.assertEqual(packages["es-ES"][2], english.entries[2].text)
        # One string block per id and the end block: no skip block is left.
        for _, length, tag, _, _ in dump_strings.parse_array(array):
            strings = sum(1 + len(packages[tag][i].encode("utf-16-le")) + 2 for i in range(1, 587))
            self.assertEqual(length, 52 + strings + 1, tag)

    def test_skips_runs_of_absent_ids_and_dump_reads_them_back(self):
        package = strings_compiler.build_package("xx-YY", {1: "A", 4: "B\r\n", 585: ""})
        blocks = package[52:]
        self.assertEqual(blocks[:5], bytes([0x14, 0x41, 0, 0, 0]))
        self.assertEqual(blocks[5:8], bytes([0x21, 2, 0]))
        self.assertEqual(blocks[-7:], bytes([0x21, 0x44, 0x02, 0x14, 0, 0, 0x00]))  # skip 5-584, 585 "", END
        array = strings_compiler.build_array([("xx-YY", {1: "A", 4: "B\r\n", 585: ""})])
        self.assertEqual(struct.unpack_from("<I", array)[0], len(array))
        [(_, length, tag, name_id, texts)] = dump_strings.parse_array(array)
        self.assertEqual((length, tag, name_id), (len(package), "xx-YY", 1))
        self.assertEqual(texts, {1: "A", 4: "B\r\n", 585: ""})



class TextsTableTest(unittest.TestCase):
    """setup-sim's own texts: every language carries every id with the English
    symbol and placeholders."""

    SIM_TEXTS = os.path.join(ROOT, "apps", "setup-sim", "texts")

    def copy_with(self, tag, old, new):
        """A copy of the texts with one text edited."""
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        for name in os.listdir(self.SIM_TEXTS):
            shutil.copy(os.path.join(self.SIM_TEXTS, name), folder)
        path = os.path.join(folder, tag + ".txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new))
        return folder

    def test_the_shipped_texts_compile(self):
        sources, reference, ids = texts_table.load(self.SIM_TEXTS)
        self.assertEqual(14, len(sources))
        self.assertEqual("BIOS-Setup", sources["de-DE"].entries[1].text)

    def test_refuses_what_would_leave_a_text_wrong(self):
        cases = [
            ("fr-FR", '2 STR_KEY_SELECT_ITEM "Choisir l\'élément"\n', "", "missing ids [2]"),
            ("de-DE", "STR_KEY_PAGE", "STR_KEY_PAGES", "English has STR_KEY_PAGE"),
            ("ja-JA", "現在の値：%1", "現在の値", "placeholders"),
        ]
        for tag, old, new, message in cases:
            with self.subTest(tag=tag, message=message):
                folder = self.copy_with(tag, old, new)
                with self.assertRaises(string_source.SourceError) as caught:
                    texts_table.load(folder)
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
