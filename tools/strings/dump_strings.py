#!/usr/bin/env python3
"""Prints a string package array per language and id.

  dump_strings.py [ARRAY.bin] [--sources DIR] [--lang TAG ...] [--summary]

ARRAY.bin is the raw array the build writes next to the generated source
(build/host/generated/content/string_packages.bin). Without it the array is
compiled in memory from the language files (--sources, default
driver/content/strings). The array is read back block by block, so the dump
shows what the driver carries, not what the sources say.

For every package the tool prints its tag, its length next to the length the
finished package is known to have without the English texts of the ids it
does not translate, and the number of ids it carries; then,
unless --summary is given, one line per carried id with the text escaped
(\\r\\n for line breaks, quotes around it so blanks at either end show).
"""

import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import string_source  # noqa: E402


class DumpError(Exception):
    pass


def parse_array(array):
    """Returns [(offset, length, tag, language_name_id, {id: text})]."""
    if len(array) < 4:
        raise DumpError("array shorter than its length field")
    (total,) = struct.unpack_from("<I", array, 0)
    if total != len(array):
        raise DumpError(f"length field {total} but {len(array)} bytes")
    packages = []
    offset = 4
    while offset < total:
        if offset + 52 > total:
            raise DumpError(f"truncated package header at {offset}")
        word, hdr_size, info_offset = struct.unpack_from("<III", array, offset)
        length, kind = word & 0xFFFFFF, word >> 24
        if kind != 0x04:
            raise DumpError(f"package at {offset} has type 0x{kind:02X}, not strings")
        if length < 53 or offset + length > total:
            raise DumpError(f"package at {offset} has bad length {length}")
        (name_id,) = struct.unpack_from("<H", array, offset + 44)
        tag_end = array.index(b"\0", offset + 46, offset + hdr_size)
        tag = array[offset + 46:tag_end].decode("ascii")
        texts = {}
        pos = offset + info_offset
        end = offset + length
        string_id = 1
        while True:
            if pos >= end:
                raise DumpError(f"{tag}: blocks run past the package end")
            block = array[pos]
            if block == 0x00:
                pos += 1
                break
            if block == 0x21:
                (count,) = struct.unpack_from("<H", array, pos + 1)
                string_id += count
                pos += 3
            elif block == 0x14:
                start = pos + 1
                stop = start
                while array[stop:stop + 2] != b"\0\0":
                    stop += 2
                    if stop >= end:
                        raise DumpError(f"{tag}: unterminated string {string_id}")
                texts[string_id] = array[start:stop].decode("utf-16-le")
                string_id += 1
                pos = stop + 2
            else:
                raise DumpError(f"{tag}: unexpected block type 0x{block:02X} at {pos}")
        if pos != end:
            raise DumpError(f"{tag}: END at {pos - offset - 1}, package length {length}")
        packages.append((offset, length, tag, name_id, texts))
        offset += length
    return packages


def escape(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\r", "\\r").replace("\n", "\\n") + '"'


def main(argv):
    parser = argparse.ArgumentParser(description="Dump the Setup string package array")
    parser.add_argument("array", nargs="?", help="raw array file (string_packages.bin)")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--sources", default=os.path.join(here, "..", "..", "driver", "content", "strings"))
    parser.add_argument("--lang", action="append", help="only this language (repeatable)")
    parser.add_argument("--summary", action="store_true", help="lengths only")
    args = parser.parse_args(argv)

    try:
        if args.array:
            with open(args.array, "rb") as f:
                array = f.read()
        else:
            import strings_compiler
            _, languages = string_source.load_all(args.sources, warn=lambda m: None)
            array = strings_compiler.build_array(languages)
        packages = parse_array(array)
    except (OSError, DumpError, string_source.SourceError) as e:
        print(f"dump_strings: error: {e}", file=sys.stderr)
        return 1

    out = sys.stdout
    stated_total = string_source.STATED_ARRAY_LENGTH
    out.write(f"array: {len(array):,} bytes (finished array: {stated_total:,}; "
              f"difference {len(array) - stated_total:+,}), {len(packages)} packages\n")
    for index, (offset, length, tag, name_id, texts) in enumerate(packages, 1):
        if args.lang and tag not in args.lang:
            continue
        stated = string_source.STATED_PACKAGE_LENGTHS.get(tag)
        translated = len(string_source.expected_ids(tag))
        name = texts.get(name_id, "?")
        diff = f"difference {length - stated:+,}" if stated is not None else "no reference"
        out.write(f"\n[{index}] {tag} {name}: length {length:,} (finished package: "
                  f"{stated:,}; {diff}); ids carried {len(texts)} of {string_source.STRING_ID_COUNT}, "
                  f"{translated} of them translated\n")
        if args.summary:
            continue
        for string_id in sorted(texts):
            out.write(f"  {string_id:3d} {escape(texts[string_id])}\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except BrokenPipeError:  # output cut short by a pager or head
        sys.stderr.close()
        sys.exit(0)
