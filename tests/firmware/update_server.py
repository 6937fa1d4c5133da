#!/usr/bin/env python3
"""A server for the firmware tests, started by QEMU for each connection the
machine opens to it (the connection is standard input and output): it
appends what happened to the log file named by its argument, "connected"
and the request's first line, and answers a GET with an update listing
that names version 9.99."""

import os
import select
import sys

LISTING = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n9.99\r\n"


def main():
    with open(sys.argv[1], "a") as log:
        log.write("connected\n")
        log.flush()
        request = b""
        while b"\r\n\r\n" not in request:
            ready, _, _ = select.select([0], [], [], 5)
            chunk = os.read(0, 1024) if ready else b""
            if not chunk:
                break
            request += chunk
        if request:
            log.write(request.split(b"\r\n")[0].decode("ascii", "replace") + "\n")
        if request.startswith(b"GET "):
            os.write(1, LISTING)


if __name__ == "__main__":
    main()
