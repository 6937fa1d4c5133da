"""Reading and checking the string source files of the Setup driver.

One UTF-8 file per language, driver/content/strings/<tag>.txt:

    # comment line (a '#' as the first non-blank character)
    language de-DE                       the tag of this file; first directive
    <id> <SYMBOL> [@flag ...] "<text>"   one entry
         "<more text>"                   continuation: joined to the text as is

A text is one or more double-quoted segments, on the entry line and on the
lines that follow it and start with a blank and a quote; the segments are
joined without anything in between. Escapes inside quotes: \\r \\n \\t \\" \\\\
and \\uXXXX. A text may be empty (""). Blank lines are ignored.

The English file carries every id from 1 to kStringIdCount and fixes the
symbolic name of each id; a translation repeats the id and the symbol of each
entry it carries and replaces only the text. Flags are notes for people:
@authored marks an English text written for this product rather than taken
from the menu design; translations may keep or drop it.
"""

import os
import sys
import unicodedata

STRING_ID_COUNT = 586
REFERENCE_LANGUAGE = "en-US"

# Package order, tag and the text of string id 1 in each package.
LANGUAGES = [
    ("en-US", "English"),
    ("da-DA", "Dansk"),
    ("de-DE", "Deutsch"),
    ("es-ES", "Español"),
    ("fi-FI", "Suomi"),
    ("fr-FR", "Français"),
    ("it-IT", "Italiano"),
    ("ja-JA", "にほんご"),
    ("nl-BE", "Nederlands"),
    ("no-NO", "Norsk"),
    ("pt-PT", "Português"),
    ("sv-SV", "Svenska"),
    ("zh-CN", "简体中文"),
    ("zh-TW", "繁体中文"),
]

# Package lengths that the finished packages are known to have with the
# original English texts and the finished translations, each translation
# passing over the ids it does not translate (dump tool reference; the
# compiled packages carry the English text of those ids instead).
STATED_PACKAGE_LENGTHS = {
    "en-US": 35982, "da-DA": 27017, "de-DE": 32495, "es-ES": 33237,
    "fi-FI": 29401, "fr-FR": 34707, "it-IT": 31121, "ja-JA": 16584,
    "nl-BE": 30897, "no-NO": 28267, "pt-PT": 31877, "sv-SV": 28021,
    "zh-CN": 11881, "zh-TW": 11939,
}
STATED_ARRAY_LENGTH = 383430


def _ranges(*spans):
    ids = set()
    for span in spans:
        if isinstance(span, int):
            ids.add(span)
        else:
            ids.update(range(span[0], span[1] + 1))
    return frozenset(ids)


# Ids that always show in English: no translation carries them.
NEVER_TRANSLATED = _ranges(
    (7, 17), (26, 34), (41, 50), (52, 53), (56, 60), (62, 67), (77, 92), 142,
    (196, 198), (209, 211), (214, 216), 218, 222, 224, 229, (235, 244), 246,
    248, (252, 254), 258, 261, (263, 267), 269, (329, 332), (459, 462),
    (485, 497), (526, 527), (529, 530), (564, 566))
assert len(NEVER_TRANSLATED) == 124

# Further ids that one translation does not carry.
LANGUAGE_EXCLUSIONS = {
    "da-DA": _ranges(194),
    "fr-FR": _ranges(146),
    "ja-JA": _ranges((147, 160)),
}


# Page headings: the heading text, one blank, then dashes up to this width
# in display columns.
HEADING_IDS = frozenset({280, 398, 412, 418, 419})
HEADING_WIDTH = 82

# The widest line of the English texts laid out by hand (pop-ups, options,
# the line-broken help texts). A translated line may not be wider, unless
# its English line already is: such a line is a paragraph that the browser
# wraps in every language.
LINE_WIDTH = 84

# Texts that every language keeps exactly as in English: run-time placeholders
# and separator rows.
KEPT_AS_IS = frozenset({130, 308, 354})


class SourceError(Exception):
    """A malformed or inconsistent string source; the message names file and line."""


def expected_ids(tag):
    """The set of ids the package of this language carries when complete."""
    every = frozenset(range(1, STRING_ID_COUNT + 1))
    if tag == REFERENCE_LANGUAGE:
        return every
    return every - NEVER_TRANSLATED - LANGUAGE_EXCLUSIONS.get(tag, frozenset())


class Entry:
    def __init__(self, string_id, symbol, text, flags, line):
        self.id = string_id
        self.symbol = symbol
        self.text = text
        self.flags = flags
        self.line = line


class LanguageSource:
    def __init__(self, tag, path, entries):
        self.tag = tag
        self.path = path
        self.entries = entries  # id -> Entry


_ESCAPES = {"r": "\r", "n": "\n", "t": "\t", '"': '"', "\\": "\\"}


def _parse_segments(text, where):
    """Parses a run of quoted segments; returns the joined text."""
    out = []
    i = 0
    n = len(text)
    found = False
    while True:
        while i < n and text[i] in " \t":
            i += 1
        if i >= n:
            break
        if text[i] != '"':
            raise SourceError(f"{where}: expected a quoted text, found {text[i:i + 20]!r}")
        found = True
        i += 1
        while True:
            if i >= n:
                raise SourceError(f"{where}: unterminated quoted text")
            c = text[i]
            if c == '"':
                i += 1
                break
            if c == "\\":
                if i + 1 >= n:
                    raise SourceError(f"{where}: unterminated escape")
                e = text[i + 1]
                if e in _ESCAPES:
                    out.append(_ESCAPES[e])
                    i += 2
                elif e == "u":
                    digits = text[i + 2:i + 6]
                    if len(digits) != 4 or any(d not in "0123456789abcdefABCDEF" for d in digits):
                        raise SourceError(f"{where}: \\u needs four hex digits")
                    out.append(chr(int(digits, 16)))
                    i += 6
                else:
                    raise SourceError(f"{where}: unknown escape \\{e}")
                continue
            out.append(c)
            i += 1
    return found, "".join(out)


def parse_source(path, tag=None):
    """Reads one language file; checks its own syntax and consistency."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise SourceError(f"{path}: cannot read: {e.strerror}")
    try:
        data = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        raise SourceError(f"{path}: not UTF-8 (byte {e.start})")
    if data.startswith("\ufeff"):
        data = data[1:]
    name = os.path.basename(path)
    language = None
    entries = {}
    symbols = {}
    current = None  # entry whose text may continue

    for number, line in enumerate(data.split("\n"), 1):
        line = line.rstrip("\r")
        where = f"{name}:{number}"
        stripped = line.strip(" \t")
        if not stripped:
            current = None
            continue
        if stripped.startswith("#"):
            continue
        if line[0] in " \t":
            if current is None or not stripped.startswith('"'):
                raise SourceError(f"{where}: continuation line without an entry above it")
            _, more = _parse_segments(line, where)
            current.text += more
            current.has_text = True
            continue
        current = None
        if stripped.startswith("language"):
            parts = stripped.split()
            if len(parts) != 2 or parts[0] != "language":
                raise SourceError(f"{where}: expected 'language <tag>'")
            if language is not None:
                raise SourceError(f"{where}: second language directive")
            if entries:
                raise SourceError(f"{where}: the language directive must come before the entries")
            language = parts[1]
            continue
        # Entry: id, symbol, flags, then quoted text (possibly continued).
        head, quote, rest = line.partition('"')
        rest = quote + rest
        fields = head.split()
        if len(fields) < 2:
            raise SourceError(f"{where}: expected '<id> <SYMBOL> \"text\"'")
        if not fields[0].isdigit():
            raise SourceError(f"{where}: id {fields[0]!r} is not a number")
        string_id = int(fields[0])
        symbol = fields[1]
        flags = fields[2:]
        if not (symbol.startswith("STR_") and len(symbol) > 4 and
                all(c.isupper() or c.isdigit() or c == "_" for c in symbol[4:]) and symbol.isascii()):
            raise SourceError(f"{where}: symbol {symbol!r} must look like STR_UPPER_CASE")
        for flag in flags:
            if flag != "@authored":
                raise SourceError(f"{where}: unknown flag {flag!r}")
        if string_id < 1 or string_id > STRING_ID_COUNT:
            raise SourceError(f"{where}: id {string_id} out of range 1..{STRING_ID_COUNT}")
        if string_id in entries:
            raise SourceError(f"{where}: duplicate id {string_id} (first at line {entries[string_id].line})")
        if symbol in symbols:
            raise SourceError(f"{where}: duplicate symbol {symbol} (ids {symbols[symbol]} and {string_id})")
        if language is None:
            raise SourceError(f"{where}: entry before the 'language' directive")
        found, text = _parse_segments(rest, where)
        entry = Entry(string_id, symbol, text, flags, number)
        entry.has_text = found
        entries[string_id] = entry
        symbols[symbol] = string_id
        current = entry

    if language is None:
        raise SourceError(f"{name}: no 'language' directive")
    if tag is not None and language != tag:
        raise SourceError(f"{name}: file declares language {language}, expected {tag}")
    for entry in entries.values():
        where = f"{name}:{entry.line}"
        if not entry.has_text:
            raise SourceError(f"{where}: id {entry.id} has no text")
        for c in entry.text:
            if c == "\0":
                raise SourceError(f"{where}: id {entry.id}: NUL inside a text")
            if ord(c) > 0xFFFF or 0xD800 <= ord(c) <= 0xDFFF:
                raise SourceError(f"{where}: id {entry.id}: U+{ord(c):04X} is not a UCS-2 character")
    return LanguageSource(language, path, entries)


def check_reference(source):
    """The English file must carry every id."""
    missing = [i for i in range(1, STRING_ID_COUNT + 1) if i not in source.entries]
    if missing:
        raise SourceError(f"{os.path.basename(source.path)}: ids missing: {format_ids(missing)}")
    if source.entries[1].text != LANGUAGES[0][1]:
        raise SourceError(f"{os.path.basename(source.path)}: id 1 must be {LANGUAGES[0][1]!r}")


def check_translation(source, reference):
    """Checks a translation against the English file and the carried-id rules.

    Returns the list of ids the translation should carry but does not; raises
    SourceError for anything it must not contain."""
    name = os.path.basename(source.path)
    tag = source.tag
    allowed = expected_ids(tag)
    for string_id, entry in sorted(source.entries.items()):
        where = f"{name}:{entry.line}"
        ref = reference.entries[string_id]
        if string_id in NEVER_TRANSLATED:
            raise SourceError(f"{where}: id {string_id} ({ref.symbol}) is never translated; remove it")
        if string_id not in allowed:
            raise SourceError(f"{where}: id {string_id} ({ref.symbol}) is not carried by {tag}; remove it")
        if entry.symbol != ref.symbol:
            raise SourceError(f"{where}: id {string_id} is {ref.symbol} in {REFERENCE_LANGUAGE}, not {entry.symbol}")
        problem = layout_problem(string_id, ref.text, entry.text)
        if problem:
            raise SourceError(f"{where}: id {string_id} ({ref.symbol}): {problem}")
    language_name = dict(LANGUAGES)[tag]
    if 1 in source.entries and source.entries[1].text != language_name:
        raise SourceError(f"{name}: id 1 must be the language name {language_name!r}")
    return sorted(allowed - set(source.entries))


def display_width(text):
    """Columns TEXT takes on a character-cell screen: East Asian wide and
    full-width characters take two, combining marks none, the rest one."""
    width = 0
    for c in text:
        if unicodedata.combining(c):
            continue
        width += 2 if unicodedata.east_asian_width(c) in ("W", "F") else 1
    return width


def _leading_blanks(line):
    return len(line) - len(line.lstrip(" "))


def layout_problem(string_id, english, text):
    """What a translated text breaks of the English layout, or None.

    Placeholders and separators stay as they are, headings keep their fixed
    width, multi-line texts keep their lines, their empty lines and the
    indentation of each line, and no line grows past LINE_WIDTH columns
    where the English line stays within it."""
    if string_id == 1:
        return None
    if english.strip(" ") == "" or string_id in KEPT_AS_IS:
        return None if text == english else f"must stay {english!r} in every language"
    if string_id in HEADING_IDS:
        name = text.rstrip("-")
        if display_width(text) != HEADING_WIDTH or not name.endswith(" ") or name.strip(" ") == "" or \
                len(text) - len(name) < 1:
            return f"a heading is its text, one blank and dashes up to {HEADING_WIDTH} columns"
        return None
    english_lines = english.split("\r\n")
    lines = text.split("\r\n")
    if len(lines) != len(english_lines):
        return f"has {len(lines)} lines, the English text has {len(english_lines)}"
    for number, (a, b) in enumerate(zip(english_lines, lines), 1):
        if (a == "") != (b == ""):
            return f"line {number} must be {'empty' if a == '' else 'non-empty'} as in English"
        if a and _leading_blanks(a) != _leading_blanks(b):
            return f"line {number} must start with {_leading_blanks(a)} blanks as in English"
        if display_width(a) <= LINE_WIDTH < display_width(b):
            return f"line {number} is {display_width(b)} columns wide, more than {LINE_WIDTH}"
    return None


def format_ids(ids):
    """Compact ranges: 1-3, 7, 9-12."""
    ids = sorted(ids)
    spans = []
    for i in ids:
        if spans and spans[-1][1] == i - 1:
            spans[-1][1] = i
        else:
            spans.append([i, i])
    return ", ".join(str(a) if a == b else f"{a}-{b}" for a, b in spans)


def load_all(source_dir, strict=False, warn=None):
    """Loads the fourteen languages in package order.

    Returns a list of (tag, {id: text}). A missing translation file yields only
    the language name (id 1); a translation that lacks ids it should carry is
    built with what it has. Both are warnings, or errors when strict."""
    if warn is None:
        def warn(message):
            print(f"warning: {message}", file=sys.stderr)
    known = {tag + ".txt" for tag, _ in LANGUAGES}
    strays = sorted(f for f in os.listdir(source_dir) if f.endswith(".txt") and f not in known)
    if strays:
        raise SourceError(f"{', '.join(strays)}: not a language of the string packages "
                          f"(tags: {', '.join(tag for tag, _ in LANGUAGES)})")
    reference = parse_source(os.path.join(source_dir, REFERENCE_LANGUAGE + ".txt"), REFERENCE_LANGUAGE)
    check_reference(reference)
    result = [(REFERENCE_LANGUAGE, {i: e.text for i, e in reference.entries.items()})]
    absent = []
    for tag, language_name in LANGUAGES[1:]:
        path = os.path.join(source_dir, tag + ".txt")
        if not os.path.exists(path):
            absent.append(tag)
            result.append((tag, {1: language_name}))
            continue
        source = parse_source(path, tag)
        missing = check_translation(source, reference)
        if missing:
            message = f"{tag}.txt lacks {len(missing)} ids it should carry: {format_ids(missing)}"
            if strict:
                raise SourceError(message)
            warn(message)
        texts = {i: e.text for i, e in source.entries.items()}
        texts.setdefault(1, language_name)
        result.append((tag, texts))
    if absent:
        message = (f"no source for {', '.join(absent)}: "
                   f"{'that package carries' if len(absent) == 1 else 'those packages carry'} "
                   "only the language name")
        if strict:
            raise SourceError(message)
        warn(message)
    return reference, result
