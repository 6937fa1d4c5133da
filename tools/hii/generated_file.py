"""Writes a generated file only when its content changes, through a
temporary file and a rename, so that a build step run again touches nothing
and an interrupted one leaves the old file whole."""

import os


def write_if_changed(path, data):
    """data: str (written as UTF-8) or bytes."""
    encoded = data.encode("utf-8") if isinstance(data, str) else data
    try:
        with open(path, "rb") as f:
            if f.read() == encoded:
                return False
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(encoded)
    os.replace(tmp, path)
    return True
