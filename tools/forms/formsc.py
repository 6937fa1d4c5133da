"""Forms compiler: a readable formset description (*.forms) to IFR bytes.

A description is a tree of lines; a line's children are the lines indented
below it, and indentation is the only scope there is. Comments start with ';'.

  formset GUID title S help S classguid GUID     header; opens the formset scope
  class N / subclass N                           GUID extension opcodes (3 and 4)
  defaultstore ID name S                         EFI_IFR_DEFAULTSTORE
  varstore NAME                                  EFI_IFR_VARSTORE; id, size and GUID
                                                 come from setup_variables.def
  form ID title S                                EFI_IFR_FORM; children are its content
  hide if EXPR / gray if EXPR / disable if EXPR  SUPPRESS_IF / GRAY_OUT_IF / DISABLE_IF
                                                 around the indented children
  subtitle S [help S] [flags N]
  text S [help S] [value S]
  ref S question Q form F [help S] [callback]
  action S question Q [help S] [config S] [callback]
  checkbox S question Q store NAME+OFF [help S] [default] [callback] [resetrequired]
  oneof S question Q store NAME+OFF [help S] [callback]
    option VALUE S [default]
  numeric S question Q store NAME+OFF [width 1|2] min A max B step C [default V] [help S]
  date S question Q flags F [help S] default YYYY-MM-DD
  time S question Q flags F [help S] default HH:MM:SS
  label N

  A question may carry a name: `question Q name CreateAdminPassword` (after
  any word of its line). --ids writes the named ids once, for every formset,
  as question_id::kCreateAdminPassword; the name emits no byte.

  subtitlehelp S                                 help of the subtitles that name none
                                                 (emits nothing; default 0)

S is a string id. Help is string 111 unless given (subtitles: 0, or the
subtitlehelp of the file). Questions without storage use varstore 0 and
offset 0xFFFF.

EXPR: terms [Q]=V, [Q]<K (the OR of [Q]=0 .. [Q]=K-1), true, false; 'not'
binds to the term after it; 'and' and 'or' apply left to right; parentheses
group. The IFR is the postfix form. A condition of more than one term opens a
scope on its first EQ_ID_VAL, closed by an END right after its last operator.
"""

import os
import re
import struct
import sys

import setupvars

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hii"))
import generated_file  # noqa: E402
import ifr  # noqa: E402

TIANO_GUID = setupvars.Guid("EFI_IFR_TIANO_GUID", "0F0B1735-87A0-4193-B266-538C38AF48CE")

OP = ifr.OP

FLAG_CALLBACK = 0x04
FLAG_RESET_REQUIRED = 0x10
NO_VARSTORE_OFFSET = 0xFFFF
QUESTION_NAME = re.compile(r"^[A-Z][A-Za-z0-9]*$")


class Error(Exception):
    pass


class Line:
    def __init__(self, lineno, indent, words):
        self.lineno = lineno
        self.indent = indent
        self.words = words
        self.children = []


def parse_tree(path):
    roots = []
    stack = []  # (indent, Line)
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            text = raw.split(";", 1)[0].rstrip()
            if not text.strip():
                continue
            if "\t" in text:
                raise Error("%s:%d: tabs are not allowed" % (path, lineno))
            indent = len(text) - len(text.lstrip(" "))
            line = Line(lineno, indent, text.split())
            while stack and stack[-1][0] >= indent:
                stack.pop()
            if stack:
                stack[-1][1].children.append(line)
            else:
                roots.append(line)
            stack.append((indent, line))
    return roots


def op(name, body=b"", scope=False):
    length = 2 + len(body)
    if length > 0x7F:
        raise Error("opcode %s too long" % name)
    return bytes([OP[name], length | (0x80 if scope else 0)]) + body


def end():
    return op("END")


# Expressions ---------------------------------------------------------------

_TOKEN = re.compile(r"\s*(?:(\[)\s*(0x[0-9a-fA-F]+|\d+)\s*\]\s*(=|<)\s*(0x[0-9a-fA-F]+|\d+)|(\()|(\))|(and|or|not|true|false)\b)")


def tokenize(text):
    tokens = []
    pos = 0
    text = text.strip()
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            raise Error("cannot read condition at %r" % text[pos:])
        if m.group(1):
            tokens.append(("term", int(m.group(2), 0), m.group(3), int(m.group(4), 0)))
        elif m.group(5):
            tokens.append(("(",))
        elif m.group(6):
            tokens.append((")",))
        else:
            tokens.append((m.group(7),))
        pos = m.end()
    return tokens


class ExprParser:
    """Builds the postfix list of ('eq', q, v) / ('true',) / ('false',) / ('and'|'or'|'not',)."""

    def __init__(self, tokens):
        self.tokens = tokens
        self.pos = 0

    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else None

    def take(self):
        t = self.peek()
        self.pos += 1
        return t

    def parse(self):
        out = self.expr()
        if self.peek() is not None:
            raise Error("unexpected %r in condition" % (self.peek(),))
        return out

    def expr(self):
        out = self.unary()
        while self.peek() and self.peek()[0] in ("and", "or"):
            o = self.take()[0]
            out += self.unary() + [(o,)]
        return out

    def unary(self):
        t = self.take()
        if t is None:
            raise Error("condition ends too early")
        if t[0] == "not":
            return self.unary() + [("not",)]
        if t[0] == "(":
            out = self.expr()
            if self.take() != (")",):
                raise Error("missing ')' in condition")
            return out
        if t[0] in ("true", "false"):
            return [(t[0],)]
        if t[0] == "term":
            _, q, rel, v = t
            if rel == "=":
                return [("eq", q, v)]
            if v < 1:
                raise Error("[q]<0 is never true")
            out = [("eq", q, 0)]
            for k in range(1, v):
                out += [("eq", q, k), ("or",)]
            return out
        raise Error("unexpected %r in condition" % (t,))


def compile_expr(text):
    postfix = ExprParser(tokenize(text)).parse()
    multi = any(p[0] in ("and", "or", "not") for p in postfix)
    out = b""
    opened = False
    for p in postfix:
        if p[0] == "eq":
            scope = multi and not opened
            opened = opened or scope
            out += op("EQ_ID_VAL", struct.pack("<HH", p[1], p[2]), scope)
        else:  # true, false, and, or, not: opcodes of their own name
            out += op(p[0].upper())
    if multi:
        if not opened:
            raise Error("a condition of several terms needs an EQ_ID_VAL")
        out += end()
    return out


# Statements ----------------------------------------------------------------

def num(text):
    try:
        return int(text, 0)
    except ValueError:
        raise Error("not a number: %r" % text)


class Args:
    """Positional words, 'key value' pairs and bare flag words of one line."""

    def __init__(self, words, positional, keys, flags):
        self.pos = []
        self.kv = {}
        self.flags = set()
        i = 0
        while i < len(words) and len(self.pos) < positional:
            self.pos.append(words[i])
            i += 1
        if len(self.pos) < positional:
            raise Error("%d argument(s) expected" % positional)
        while i < len(words):
            w = words[i]
            if w in keys:
                if i + 1 >= len(words):
                    raise Error("%s needs a value" % w)
                self.kv[w] = words[i + 1]
                i += 2
            elif w in flags:
                self.flags.add(w)
                i += 1
            else:
                raise Error("unexpected %r" % w)

    def get(self, key, default=None):
        if key in self.kv:
            return num(self.kv[key]) if default is None or isinstance(default, int) else self.kv[key]
        if default is None:
            raise Error("%s is required" % key)
        return default


class FormsetCompiler:
    def __init__(self, variables, path):
        self.vars = variables
        self.path = path
        self.declared = {}  # name -> Varstore, in declaration order
        self.forms = []
        self.questions = {}
        self.names = {}  # question id -> name, in order of appearance
        self.guid = None
        self.title = None
        self.subtitle_help = 0

    def fail(self, line, message):
        raise Error("%s:%d: %s" % (self.path, line.lineno, message))

    def compile(self):
        roots = parse_tree(self.path)
        if not roots or roots[0].words[0] != "formset":
            raise Error("%s: must start with a formset line" % self.path)
        head = roots[0]
        try:
            a = Args(head.words[1:], 1, {"title", "help", "classguid"}, set())
            self.guid = setupvars.Guid("formset", a.pos[0])
            self.title = a.get("title")
            cls = setupvars.Guid("class", a.get("classguid", ""))
        except Error as e:
            self.fail(head, str(e))
        body = b"".join(self.line(l) for l in head.children + roots[1:])
        fs = op("FORM_SET", self.guid.bytes_le() + struct.pack("<HHB", self.title, a.get("help"), 1)
                + cls.bytes_le(), scope=True)
        ifr = fs + body + end()
        return ifr

    def line(self, l):
        try:
            return self._line(l)
        except Error as e:
            if str(e).startswith(self.path):
                raise
            self.fail(l, str(e))

    def children(self, l):
        return b"".join(self.line(c) for c in l.children)

    def no_children(self, l):
        if l.children:
            raise Error("%s takes no indented lines" % l.words[0])

    def storage(self, a, width):
        spec = a.get("store", "")
        if not spec:
            return 0, NO_VARSTORE_OFFSET
        m = re.match(r"^([A-Za-z_][A-Za-z0-9_]*)\+(\d+|0x[0-9a-fA-F]+)$", spec)
        if not m:
            raise Error("store must be NAME+OFFSET, not %r" % spec)
        name, off = m.group(1), num(m.group(2))
        if name not in self.declared:
            raise Error("varstore %s is not declared in this formset" % name)
        vs = self.declared[name]
        if off + width > vs.size:
            raise Error("%s+%d (%d bytes) lies outside its %d bytes" % (name, off, width, vs.size))
        return vs.id, off

    def question(self, a, prompt, width, extra_flags=0):
        qid = a.get("question")
        if qid in self.questions:
            raise Error("question 0x%X defined twice" % qid)
        self.questions[qid] = True
        name = a.kv.get("name")
        if name is not None:
            if not QUESTION_NAME.match(name):
                raise Error("question name %r is not CamelCase" % name)
            if name in self.names.values():
                raise Error("question name %s given twice" % name)
            self.names[qid] = name
        vid, off = self.storage(a, width)
        flags = extra_flags
        if "callback" in a.flags:
            flags |= FLAG_CALLBACK
        if "resetrequired" in a.flags:
            flags |= FLAG_RESET_REQUIRED
        return struct.pack("<HHHHHB", prompt, a.get("help", 111), qid, vid, off, flags)

    def _line(self, l):
        kw, rest = l.words[0], l.words[1:]
        if kw in ("hide", "gray", "disable"):
            if not rest or rest[0] != "if" or len(rest) < 2:
                raise Error("write '%s if CONDITION'" % kw)
            if not l.children:
                raise Error("a condition needs indented lines")
            name = {"hide": "SUPPRESS_IF", "gray": "GRAY_OUT_IF", "disable": "DISABLE_IF"}[kw]
            return op(name, scope=True) + compile_expr(" ".join(rest[1:])) + self.children(l) + end()
        if kw == "subtitlehelp":
            self.no_children(l)
            self.subtitle_help = num(Args(rest, 1, set(), set()).pos[0])
            return b""
        if kw == "class" or kw == "subclass":
            self.no_children(l)
            a = Args(rest, 1, set(), set())
            ext = 3 if kw == "class" else 4
            return op("GUID", TIANO_GUID.bytes_le() + struct.pack("<BH", ext, num(a.pos[0])))
        if kw == "defaultstore":
            self.no_children(l)
            a = Args(rest, 1, {"name"}, set())
            return op("DEFAULTSTORE", struct.pack("<HH", a.get("name"), num(a.pos[0])))
        if kw == "varstore":
            self.no_children(l)
            a = Args(rest, 1, set(), set())
            try:
                vs = self.vars.varstore(a.pos[0])
            except KeyError as e:
                raise Error(str(e))
            if vs.name in self.declared:
                raise Error("varstore %s declared twice" % vs.name)
            self.declared[vs.name] = vs
            return op("VARSTORE", vs.guid.bytes_le() + struct.pack("<HH", vs.id, vs.size)
                      + vs.name.encode("ascii") + b"\0")
        if kw == "form":
            a = Args(rest, 1, {"title"}, set())
            fid = num(a.pos[0])
            if fid in self.forms:
                raise Error("form 0x%X defined twice" % fid)
            self.forms.append(fid)
            return op("FORM", struct.pack("<HH", fid, a.get("title")), scope=True) + self.children(l) + end()
        if kw == "subtitle":
            self.no_children(l)
            a = Args(rest, 1, {"help", "flags"}, set())
            return op("SUBTITLE", struct.pack("<HHB", num(a.pos[0]), a.get("help", self.subtitle_help), a.get("flags", 0)),
                      scope=True) + end()
        if kw == "text":
            self.no_children(l)
            a = Args(rest, 1, {"help", "value"}, set())
            return op("TEXT", struct.pack("<HHH", num(a.pos[0]), a.get("help", 111), a.get("value", 0)))
        if kw == "ref":
            self.no_children(l)
            a = Args(rest, 1, {"help", "question", "name", "form"}, {"callback"})
            return op("REF", self.question(a, num(a.pos[0]), 0) + struct.pack("<H", a.get("form")))
        if kw == "action":
            self.no_children(l)
            a = Args(rest, 1, {"help", "question", "name", "config"}, {"callback"})
            return op("ACTION", self.question(a, num(a.pos[0]), 0) + struct.pack("<H", a.get("config", 0)),
                      scope=True) + end()
        if kw == "checkbox":
            self.no_children(l)
            a = Args(rest, 1, {"help", "question", "name", "store"}, {"callback", "resetrequired", "default", "defaultmfg"})
            flags = (0x01 if "default" in a.flags else 0) | (0x02 if "defaultmfg" in a.flags else 0)
            return op("CHECKBOX", self.question(a, num(a.pos[0]), 1) + bytes([flags]), scope=True) + end()
        if kw == "oneof":
            a = Args(rest, 1, {"help", "question", "name", "store"}, {"callback"})
            head = self.question(a, num(a.pos[0]), 1)
            options = []
            body = b""
            for c in l.children:
                try:
                    if c.words[0] != "option":
                        raise Error("a oneof holds option lines only")
                    self.no_children(c)
                    oa = Args(c.words[1:], 2, set(), {"default", "defaultmfg"})
                    value, text = num(oa.pos[0]), num(oa.pos[1])
                    if not 0 <= value <= 0xFF:
                        raise Error("option value %d does not fit one byte" % value)
                    oflags = (0x10 if "default" in oa.flags else 0) | (0x20 if "defaultmfg" in oa.flags else 0)
                    options.append(value)
                    body += op("ONE_OF_OPTION", struct.pack("<HBBB", text, oflags, 0x00, value))
                except Error as e:
                    self.fail(c, str(e))
            if not options:
                raise Error("a oneof needs options")
            return (op("ONE_OF", head + struct.pack("<BBBB", 0x10, min(options), max(options), 0), scope=True)
                    + body + end())
        if kw == "numeric":
            self.no_children(l)
            a = Args(rest, 1, {"help", "question", "name", "store", "width", "min", "max", "step", "default"},
                     {"callback"})
            width = a.get("width", 1)
            if width == 1:
                data = struct.pack("<BBBB", 0x10, a.get("min"), a.get("max"), a.get("step"))
                vtype, vfmt = 0x00, "<B"
            elif width == 2:
                data = struct.pack("<BHHH", 0x11, a.get("min"), a.get("max"), a.get("step"))
                vtype, vfmt = 0x01, "<H"
            else:
                raise Error("width must be 1 or 2")
            out = op("NUMERIC", self.question(a, num(a.pos[0]), width) + data, scope=True)
            if "default" in a.kv:
                out += op("DEFAULT", struct.pack("<HB", 0, vtype) + struct.pack(vfmt, a.get("default")))
            return out + end()
        if kw in ("date", "time"):
            self.no_children(l)
            a = Args(rest, 1, {"help", "question", "name", "flags", "default"}, {"callback"})
            head = self.question(a, num(a.pos[0]), 0)
            d = a.get("default", "")
            if kw == "date":
                m = re.match(r"^(\d{4})-(\d{2})-(\d{2})$", d)
                if not m:
                    raise Error("date default is YYYY-MM-DD")
                value = struct.pack("<HBB", int(m.group(1)), int(m.group(2)), int(m.group(3)))
                vtype, name = 0x06, "DATE"
            else:
                m = re.match(r"^(\d{2}):(\d{2}):(\d{2})$", d)
                if not m:
                    raise Error("time default is HH:MM:SS")
                value = struct.pack("<BBB", int(m.group(1)), int(m.group(2)), int(m.group(3)))
                vtype, name = 0x05, "TIME"
            return (op(name, head + bytes([a.get("flags")]), scope=True)
                    + op("DEFAULT", struct.pack("<HB", 0, vtype) + value) + end())
        if kw == "label":
            self.no_children(l)
            a = Args(rest, 1, set(), set())
            return op("GUID", TIANO_GUID.bytes_le() + struct.pack("<BH", 0, num(a.pos[0])))
        raise Error("unknown statement %r" % kw)


def compile_formset(variables, path):
    """Returns (formset compiler, forms package bytes: 4-byte header + IFR)."""
    fc = FormsetCompiler(variables, path)
    ifr = fc.compile()
    length = 4 + len(ifr)
    package = struct.pack("<I", length | (0x02 << 24)) + ifr
    return fc, package


def c_array(name, data):
    lines = ["alignas(4) extern const UINT8 %s[%d] = {" % (name, len(data))]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


def emit_header(parts):
    out = ["// Generated by tools/forms/formsc.py from driver/content/forms/*.forms. Do not edit;",
           "// include driver/content/form_packages.h instead.",
           "#pragma once", ""]
    for name, fc, array in parts:
        out.append("// %s formset." % name)
        out.append("inline constexpr EFI_GUID k%sFormsetGuid = %s;  // %s"
                   % (name, fc.guid.initializer(), fc.guid.text))
        out.append("inline constexpr EFI_STRING_ID k%sFormsetTitle = %d;" % (name, fc.title))
        out.append("inline constexpr UINT32 k%sFormsSize = %d;" % (name, len(array)))
        out.append("extern const UINT8 k%sForms[k%sFormsSize];" % (name, name))
        out.append("")
    return "\n".join(out)


def emit_ids(parts):
    """The named question ids of all formsets; a name means one id everywhere."""
    ids = {}  # name -> (id, formset name)
    for name, fc, _ in parts:
        for qid, qname in fc.names.items():
            if qname in ids and ids[qname][0] != qid:
                raise Error("question name %s is 0x%X in %s and 0x%X in %s"
                            % (qname, ids[qname][0], ids[qname][1], qid, name))
            ids.setdefault(qname, (qid, name))
    out = ["// Generated by tools/forms/formsc.py from the question names in",
           "// driver/content/forms/*.forms. Do not edit.",
           "#pragma once", "",
           '#include "uefi/base.h"', "",
           "namespace question_id {"]
    for qname, (qid, formset) in ids.items():
        out.append("inline constexpr UINT16 k%s = 0x%04X;  // %s" % (qname, qid, formset))
    out.append("}  // namespace question_id")
    out.append("")
    return "\n".join(out)


def main(argv):
    import argparse
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--variables", required=True, help="setup_variables.def")
    p.add_argument("--cpp", help="generated C++ source with the form package arrays")
    p.add_argument("--header", help="generated C++ header declaring them")
    p.add_argument("--ids", help="generated C++ header with the named question ids")
    p.add_argument("--bin-dir", help="also write NAME.bin (the array bytes) per formset")
    p.add_argument("formsets", nargs="+", help="NAME=path.forms; the array is kNAMEForms")
    args = p.parse_args(argv[1:])
    variables = setupvars.load(args.variables)
    parts = []
    try:
        for spec in args.formsets:
            name, path = spec.split("=", 1)
            fc, package = compile_formset(variables, path)
            array = struct.pack("<I", len(package) + 4) + package
            parts.append((name, fc, array))
        ids = emit_ids(parts) if args.ids else None
    except Error as e:
        sys.stderr.write("formsc: %s\n" % e)
        return 1
    if args.bin_dir:
        for name, _, array in parts:
            generated_file.write_if_changed(os.path.join(args.bin_dir, name + ".bin"), array)
    if ids is not None:
        generated_file.write_if_changed(args.ids, ids)
    if args.header:
        generated_file.write_if_changed(args.header, emit_header(parts))
    if args.cpp:
        out = ["// Generated by tools/forms/formsc.py from driver/content/forms/*.forms. Do not edit.",
               '#include "driver/content/form_packages.h"', ""]
        for name, fc, array in parts:
            out.append("// %s formset %s: %d bytes, forms package %d bytes."
                       % (name, fc.guid.text, len(array), len(array) - 4))
            out.append(c_array("k%sForms" % name, array))
            out.append("")
        generated_file.write_if_changed(args.cpp, "\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
