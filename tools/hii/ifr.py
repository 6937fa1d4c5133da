"""The IFR opcodes, read from the one table the C++ code uses
(uefi/hii/ifr.h), so that the Python tools cannot drift from it."""

import os
import re

_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "uefi", "hii", "ifr.h")
_OPCODE = re.compile(r"^constexpr UINT8 EFI_IFR_(\w+)_OP = (0x[0-9A-Fa-f]+);", re.M)


def _load():
    with open(_HEADER, encoding="utf-8") as f:
        found = {name: int(value, 16) for name, value in _OPCODE.findall(f.read())}
    if not found:
        raise RuntimeError("no IFR opcodes found in %s" % _HEADER)
    return found


# Opcode by name ("FORM" -> 0x01) and name by opcode.
OP = _load()
NAMES = {value: name for name, value in OP.items()}
