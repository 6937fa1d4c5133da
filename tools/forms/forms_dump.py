#!/usr/bin/env python3
"""Prints an HII forms package as readable text.

Input: a form package array (UINT32 total length, then the package) as the
forms compiler writes it (NAME.bin), or a bare forms package. Prompts are
resolved to English from driver/content/strings/en-US.txt when it can be
read; otherwise string ids stand alone. Conditions print as expressions,
e.g. "hide if [0x2F]=0 or [0x26]=1", with the storage of each hidden
question after the form it stands in.

This reads outside input: every length is checked before use, and a bad
opcode ends the dump with a message instead of a crash.
"""

import argparse
import os
import struct
import sys
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "hii"))
import ifr  # noqa: E402

NAMES = ifr.NAMES
CONDITIONS = {0x0A: "hide if", 0x19: "gray if", 0x1E: "disable if"}
EXPRESSION = {0x12, 0x15, 0x16, 0x17, 0x46, 0x47}
TIANO = uuid.UUID("0F0B1735-87A0-4193-B266-538C38AF48CE")


class DumpError(Exception):
    pass


def load_strings(path):
    """Returns {id: text} from an en-US source file, or {} when unreadable."""
    if not path or not os.path.exists(path):
        return {}
    sys.path.insert(0, os.path.join(ROOT, "tools", "strings"))
    try:
        import string_source
        source = string_source.parse_source(path)
        return {sid: e.text for sid, e in source.entries.items()}
    except Exception as e:  # a broken strings file only costs the texts
        sys.stderr.write("forms_dump: strings not used (%s)\n" % e)
        return {}


class Dumper:
    def __init__(self, data, strings, raw=False, storage_names=False):
        self.data = data
        self.strings = strings
        self.raw = raw
        self.storage_names = storage_names
        self.out = []
        self.varstores = {}
        self.hidden = {}

    def s(self, sid):
        if sid == 0:
            return "#0"
        text = self.strings.get(sid)
        if text is None:
            return "#%d" % sid
        shown = text.replace("\r\n", "\\n")
        if len(shown) > 70:
            shown = shown[:67] + "..."
        return '#%d "%s"' % (sid, shown)

    def ops(self, package):
        """Yields (offset, code, scope, body) for every opcode; checks lengths."""
        offset = 4
        while offset < len(package):
            if offset + 2 > len(package):
                raise DumpError("opcode header cut at offset %d" % offset)
            code, ls = package[offset], package[offset + 1]
            length = ls & 0x7F
            if length < 2 or offset + length > len(package):
                raise DumpError("opcode 0x%02X at offset %d has bad length %d" % (code, offset, length))
            yield offset, code, bool(ls & 0x80), package[offset + 2:offset + length]
            offset += length

    def storage(self, vid, off, width=None):
        if vid == 0:
            return ""
        name = self.varstores.get(vid, ("varstore %d" % vid, 0))[0]
        return " %s+%d%s" % (name, off, "" if not width or width == 1 else " (%d bytes)" % width)

    def question(self, body):
        if len(body) < 11:
            raise DumpError("question header too short")
        prompt, help_, qid, vid, off, flags = struct.unpack_from("<HHHHHB", body)
        return prompt, help_, qid, vid, off, flags

    def qflags(self, flags):
        words = []
        if flags & 0x04:
            words.append("callback")
        if flags & 0x10:
            words.append("reset-required")
        if flags & 0x01:
            words.append("read-only")
        rest = flags & ~0x15
        if rest:
            words.append("flags 0x%02X" % rest)
        return (" [" + ", ".join(words) + "]") if words else ""

    def help(self, help_):
        return "" if help_ in (0, 111) else "  help %s" % self.s(help_)

    def expression(self, items):
        """Turns a postfix list into infix text, left to right."""
        stack = []
        for item in items:
            kind = item[0]
            if kind == "eq":
                q, v = item[1], item[2]
                if self.storage_names and q in self.hidden:
                    stack.append(("t", "%s=%d" % (self.hidden[q], v)))
                else:
                    stack.append(("t", "[0x%X]=%d" % (q, v)))
            elif kind in ("true", "false"):
                stack.append(("t", kind))
            elif kind == "not":
                if not stack:
                    raise DumpError("NOT without an operand")
                a = stack.pop()
                stack.append(("not", "not " + (a[1] if a[0] in ("t", "not") else "(" + a[1] + ")")))
            else:
                if len(stack) < 2:
                    raise DumpError("%s without two operands" % kind.upper())
                b, a = stack.pop(), stack.pop()
                left = a[1] if a[0] in ("t", "not", kind) else "(" + a[1] + ")"
                right = b[1] if b[0] in ("t", "not") else "(" + b[1] + ")"
                stack.append((kind, "%s %s %s" % (left, kind, right)))
        if len(stack) != 1:
            raise DumpError("condition leaves %d values" % len(stack))
        return stack[0][1]

    def dump(self):
        data = self.data
        if len(data) >= 8 and struct.unpack_from("<I", data)[0] == len(data):
            array_length = len(data)
            data = data[4:]
            self.out.append("array: %d bytes" % array_length)
        if len(data) < 4:
            raise DumpError("no package header")
        header = struct.unpack_from("<I", data)[0]
        length, ptype = header & 0xFFFFFF, header >> 24
        self.out.append("forms package: %d bytes, type 0x%02X" % (length, ptype))
        if ptype != 0x02:
            raise DumpError("not a forms package")
        if length > len(data):
            raise DumpError("package length %d exceeds the %d bytes given" % (length, len(data)))
        package = data[:length]
        ops = list(self.ops(package))
        # First pass: varstores and the storage of every question, for conditions.
        for _, code, _, body in ops:
            if code == 0x24 and len(body) >= 21:
                vid, size = struct.unpack_from("<HH", body, 16)
                name = body[20:].split(b"\0", 1)[0].decode("ascii", "replace")
                self.varstores[vid] = (name, size)
        for _, code, _, body in ops:
            if code == 0x07 and len(body) >= 11:
                prompt, _, qid, vid, off = struct.unpack_from("<HHHHH", body)
                if prompt == 0 and vid in self.varstores:
                    self.hidden[qid] = "%s[%d]" % (self.varstores[vid][0], off)
        self.walk(ops)
        return "\n".join(self.out)

    def walk(self, ops):
        depth = 0
        stack = []  # what each open scope is: 'formset', 'form', 'cond', 'stmt', 'other'
        i = 0

        def emit(text):
            self.out.append("  " * depth + text)

        while i < len(ops):
            offset, code, scope, body = ops[i]
            i += 1
            if self.raw:
                emit("%s%s %s" % (NAMES.get(code, "0x%02X" % code), "(scope)" if scope else "",
                                  body.hex(" ")))
            if code == 0x29:  # END
                if not stack:
                    raise DumpError("END without a scope at offset %d" % offset)
                kind = stack.pop()
                if kind in ("formset", "form", "cond"):
                    depth -= 1
                continue
            if code in CONDITIONS:
                items = []
                expr_depth = 0
                while i < len(ops):
                    _, c2, s2, b2 = ops[i]
                    if c2 == 0x29 and expr_depth > 0:
                        expr_depth -= 1
                        i += 1
                        continue
                    if c2 not in EXPRESSION:
                        break
                    if c2 == 0x12:
                        if len(b2) < 4:
                            raise DumpError("EQ_ID_VAL too short")
                        items.append(("eq",) + struct.unpack_from("<HH", b2))
                    else:
                        items.append(({0x15: "and", 0x16: "or", 0x17: "not", 0x46: "true", 0x47: "false"}[c2],))
                    if s2:
                        expr_depth += 1
                    i += 1
                emit("%s %s" % (CONDITIONS[code], self.expression(items)))
                if scope:
                    stack.append("cond")
                    depth += 1
                continue
            text = self.statement(code, body)
            if text is not None:
                emit(text)
            if scope:
                if code == 0x0E:
                    stack.append("formset")
                    depth += 1
                elif code == 0x01:
                    stack.append("form")
                    depth += 1
                else:
                    stack.append("stmt")
        if stack:
            raise DumpError("%d scope(s) left open at the end" % len(stack))

    def statement(self, code, b):
        def need(n):
            if len(b) < n:
                raise DumpError("%s too short" % NAMES.get(code, "opcode 0x%02X" % code))

        if code == 0x0E:
            need(21)
            guid = uuid.UUID(bytes_le=bytes(b[0:16]))
            title, help_, flags = struct.unpack_from("<HHB", b, 16)
            classes = []
            for k in range(flags & 3):
                need(21 + 16 * (k + 1))
                classes.append(str(uuid.UUID(bytes_le=bytes(b[21 + 16 * k:37 + 16 * k]))).upper())
            return "formset %s %s help %s class guid %s" % (str(guid).upper(), self.s(title), self.s(help_),
                                                             ", ".join(classes))
        if code == 0x5F:
            need(19)
            guid = uuid.UUID(bytes_le=bytes(b[0:16]))
            if guid == TIANO:
                ext = b[16]
                value = struct.unpack_from("<H", b, 17)[0]
                return {0: "label 0x%04X", 3: "class 0x%04X", 4: "subclass 0x%04X"}.get(
                    ext, "extension %d 0x%%04X" % ext) % value
            return "guid opcode %s" % str(guid).upper()
        if code == 0x5C:
            need(4)
            name, did = struct.unpack_from("<HH", b)
            return "defaultstore %d name %s" % (did, self.s(name))
        if code == 0x24:
            need(21)
            guid = uuid.UUID(bytes_le=bytes(b[0:16]))
            vid, size = struct.unpack_from("<HH", b, 16)
            name = b[20:].split(b"\0", 1)[0].decode("ascii", "replace")
            return "varstore %d %s size %d guid %s" % (vid, name, size, str(guid).upper())
        if code == 0x01:
            need(4)
            fid, title = struct.unpack_from("<HH", b)
            return "form 0x%X %s" % (fid, self.s(title))
        if code == 0x02:
            need(5)
            prompt, help_, flags = struct.unpack_from("<HHB", b)
            return "subtitle %s%s" % (self.s(prompt), "" if flags == 0 else " flags 0x%02X" % flags)
        if code == 0x03:
            need(6)
            prompt, help_, two = struct.unpack_from("<HHH", b)
            return "text %s%s%s" % (self.s(prompt), "" if two == 0 else " = %s" % self.s(two), self.help(help_))
        if code in (0x0F, 0x0C, 0x06, 0x05, 0x07, 0x1A, 0x1B):
            prompt, help_, qid, vid, off, flags = self.question(b)
            head = "question 0x%X %s" % (qid, self.s(prompt))
            if code == 0x0F:
                need(13)
                target = struct.unpack_from("<H", b, 11)[0]
                return "ref %s -> form 0x%X%s%s" % (head, target, self.qflags(flags), self.help(help_))
            if code == 0x0C:
                return "action %s%s%s" % (head, self.qflags(flags), self.help(help_))
            if code == 0x06:
                need(12)
                cf = b[11]
                d = " default checked" if cf & 1 else ""
                d += " mfg-default checked" if cf & 2 else ""
                return "checkbox %s%s%s%s%s" % (head, self.storage(vid, off), d, self.qflags(flags),
                                                self.help(help_))
            if code in (0x05, 0x07):
                need(12)
                nf = b[11]
                width = 1 << (nf & 3)
                need(12 + 3 * width)
                fmt = {1: "B", 2: "H", 4: "I", 8: "Q"}[width]
                lo, hi, step = struct.unpack_from("<" + fmt * 3, b, 12)
                if code == 0x07 and prompt == 0:
                    return "hidden question 0x%X%s range %d..%d" % (qid, self.storage(vid, off, width), lo, hi)
                kind = "oneof" if code == 0x05 else "numeric"
                rng = "" if code == 0x05 else " range %d..%d step %d" % (lo, hi, step)
                return "%s %s%s%s%s%s" % (kind, head, self.storage(vid, off, width), rng, self.qflags(flags),
                                          self.help(help_))
            need(12)
            kind = "date" if code == 0x1A else "time"
            store = " system time" if (b[11] & 0x30) == 0x10 else self.storage(vid, off)
            return "%s %s%s flags 0x%02X%s" % (kind, head, store, b[11], self.help(help_))
        if code == 0x09:
            need(5)
            sid, flags, vtype = struct.unpack_from("<HBB", b)
            value = self.value(vtype, b[4:])
            marks = (" (default)" if flags & 0x10 else "") + (" (mfg default)" if flags & 0x20 else "")
            return "  option %s %s%s" % (value, self.s(sid), marks)
        if code == 0x5B:
            need(3)
            did, vtype = struct.unpack_from("<HB", b)
            return "  default (store %d) %s" % (did, self.value(vtype, b[3:]))
        return "%s (%d bytes)" % (NAMES.get(code, "opcode 0x%02X" % code), len(b) + 2)

    def value(self, vtype, v):
        sizes = {0: ("<B", 1), 1: ("<H", 2), 2: ("<I", 4), 3: ("<Q", 8), 4: ("<B", 1)}
        if vtype in sizes:
            fmt, n = sizes[vtype]
            if len(v) < n:
                raise DumpError("value too short")
            return str(struct.unpack_from(fmt, v)[0])
        if vtype == 5 and len(v) >= 3:
            return "%02d:%02d:%02d" % (v[0], v[1], v[2])
        if vtype == 6 and len(v) >= 4:
            y, m, d = struct.unpack_from("<HBB", v)
            return "%04d-%02d-%02d" % (y, m, d)
        return "type %d %s" % (vtype, bytes(v).hex())


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("package", help="NAME.bin from the forms compiler, or a bare forms package")
    p.add_argument("--strings", default=os.path.join(ROOT, "driver", "content", "strings", "en-US.txt"),
                   help="English strings source (default: the repository's en-US.txt)")
    p.add_argument("--no-strings", action="store_true", help="print string ids only")
    p.add_argument("--raw", action="store_true", help="also print every opcode's bytes")
    p.add_argument("--storage", action="store_true",
                   help="name the bytes hidden questions read in conditions (SetupMemFlags[2]=0)")
    args = p.parse_args(argv[1:])
    with open(args.package, "rb") as f:
        data = f.read()
    strings = {} if args.no_strings else load_strings(args.strings)
    d = Dumper(data, strings, args.raw, args.storage)
    try:
        text = d.dump()
    except DumpError as e:
        sys.stdout.write("\n".join(d.out) + "\n")
        sys.stderr.write("forms_dump: %s\n" % e)
        return 1
    sys.stdout.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
