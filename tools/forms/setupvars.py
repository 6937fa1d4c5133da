"""Reads driver/content/setup_variables.def and writes its C++ table.

The description file is the one source of the setup variables: the forms
compiler takes varstore ids, sizes and GUIDs from it, and the driver and the
tests see it through the generated header written here.
"""

import re
import sys
import uuid


class Guid:
    def __init__(self, name, text):
        self.name = name
        self.text = text.upper()
        self.uuid = uuid.UUID(text)

    def bytes_le(self):
        return self.uuid.bytes_le

    def initializer(self):
        f = self.uuid.fields
        d4 = self.uuid.bytes[8:]
        return "{0x%08X, 0x%04X, 0x%04X, {%s}}" % (
            f[0], f[1], f[2], ", ".join("0x%02X" % b for b in d4))


class Varstore:
    def __init__(self, name, vid, size, guid, index):
        self.name = name
        self.id = vid
        self.size = size
        self.guid = guid
        self.index = index


class Variable:
    def __init__(self, name, guid, size, attributes):
        self.name = name
        self.guid = guid
        self.size = size
        self.attributes = attributes


class SetupVariables:
    def __init__(self):
        self.guids = {}
        self.varstores = []
        self.by_name = {}
        self.variables = []

    def varstore(self, name):
        if name not in self.by_name:
            raise KeyError("unknown varstore %r" % name)
        return self.by_name[name]


def _int(text):
    return int(text, 0)


def load(path):
    sv = SetupVariables()
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            w = line.split()
            where = "%s:%d" % (path, lineno)
            if w[0] == "guid" and len(w) == 3:
                sv.guids[w[1]] = Guid(w[1], w[2])
            elif w[0] == "varstore" and len(w) in (4, 5):
                gname = w[4] if len(w) == 5 else "SetupVariableGuid"
                if gname not in sv.guids:
                    raise SystemExit("%s: unknown GUID %s" % (where, gname))
                if w[1] in sv.by_name:
                    raise SystemExit("%s: varstore %s twice" % (where, w[1]))
                vs = Varstore(w[1], _int(w[2]), _int(w[3]), sv.guids[gname], len(sv.varstores))
                if any(v.id == vs.id for v in sv.varstores):
                    raise SystemExit("%s: varstore id %d twice" % (where, vs.id))
                sv.varstores.append(vs)
                sv.by_name[vs.name] = vs
            elif w[0] == "variable" and len(w) == 5:
                if w[2] not in sv.guids:
                    raise SystemExit("%s: unknown GUID %s" % (where, w[2]))
                sv.variables.append(Variable(w[1], sv.guids[w[2]], _int(w[3]), _int(w[4])))
            else:
                raise SystemExit("%s: cannot read %r" % (where, line))
    return sv


def _ident(name):
    if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*$", name):
        raise SystemExit("not an identifier: %s" % name)
    return name


def emit_header(sv):
    out = []
    o = out.append
    o("// Generated from driver/content/setup_variables.def by tools/forms/setupvars.py.")
    o("// Do not edit; include driver/content/setup_variables.h instead.")
    o("#pragma once")
    o("")
    o("// Vendor GUIDs of the setup variables.")
    for g in sv.guids.values():
        o("inline constexpr EFI_GUID %s = %s;  // %s" % (_ident(g.name), g.initializer(), g.text))
    o("")
    o("// Position of each varstore in kSetupVarstores.")
    o("enum class SetupVarstoreIndex : UINT8 {")
    for vs in sv.varstores:
        o("  %s = %d," % (_ident(vs.name), vs.index))
    o("};")
    o("")
    o("inline constexpr UINTN kSetupVarstoreCount = %d;" % len(sv.varstores))
    o("")
    o("// Every buffer varstore of the formsets: name (also the variable name),")
    o("// varstore id, size in bytes and vendor GUID.")
    o("inline constexpr SetupVarstore kSetupVarstores[kSetupVarstoreCount] = {")
    for vs in sv.varstores:
        o('    {u"%s", "%s", %d, %d, &%s},' % (vs.name, vs.name, vs.id, vs.size, vs.guid.name))
    o("};")
    o("")
    o("inline constexpr UINTN kSetupVariableCount = %d;" % len(sv.variables))
    o("")
    o("// Variables the driver's code reads or writes directly: size (0: any,")
    o("// e.g. a text) and the attributes it writes them with (0: not written by")
    o("// the driver under attributes of its own).")
    o("inline constexpr SetupVariable kSetupVariables[kSetupVariableCount] = {")
    for v in sv.variables:
        o('    {u"%s", &%s, %d, %d},' % (v.name, v.guid.name, v.size, v.attributes))
    o("};")
    o("")
    o("// Sizes of the variables, by name.")
    o("namespace setup_variable_size {")
    seen = set()
    for vs in sv.varstores:
        o("inline constexpr UINT16 k%s = %d;" % (_ident(vs.name), vs.size))
        seen.add(vs.name)
    for v in sv.variables:
        if v.name not in seen and v.size:
            o("inline constexpr UINT16 k%s = %d;" % (_ident(v.name), v.size))
    o("}  // namespace setup_variable_size")
    o("")
    return "\n".join(out)


def main(argv):
    if len(argv) != 3:
        raise SystemExit("usage: setupvars.py setup_variables.def out.h")
    sv = load(argv[1])
    text = emit_header(sv)
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
