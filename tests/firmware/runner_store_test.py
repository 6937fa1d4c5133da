#!/usr/bin/env python3
"""firmware/qemu/run keeps its variable store where --vars says (by default in
the user's state folder, not in the checkout) and refuses a store that another
run holds, or a folder, before it builds or boots anything."""

import fcntl
import os
import subprocess
import sys
import tempfile

RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "firmware", "qemu", "run")


def run(*args, env):
    return subprocess.run([RUN, *args], capture_output=True, text=True, timeout=60, env=env, stdin=subprocess.DEVNULL)


def main():
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home)
        env.pop("XDG_STATE_HOME", None)
        failures = []
        default_store = os.path.join(home, ".local", "state", "setup-sim", "qemu-vars.fd")
        cases = [
            # (what, arguments, store whose lock another run holds, expected message)
            ("the default store is held", [], default_store, "another run is using the variable store " + default_store),
            ("a named store is held", ["--vars", os.path.join(home, "mine.fd")], os.path.join(home, "mine.fd"),
             "another run is using the variable store " + os.path.join(home, "mine.fd")),
            ("the store is a folder", ["--vars", home], None, "is a folder, not a file"),
        ]
        for what, args, held, message in cases:
            holder = None
            if held:
                os.makedirs(os.path.dirname(held), exist_ok=True)
                holder = open(held + ".lock", "a")
                fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
            try:
                done = run(*args, env=env)
            finally:
                if holder:
                    holder.close()
            if done.returncode == 0 or message not in done.stderr:
                failures.append("%s: status %d, stderr %r" % (what, done.returncode, done.stderr))
        for failure in failures:
            print("FAIL: %s" % failure)
        if failures:
            return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
