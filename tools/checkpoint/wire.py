"""Helpers shared by the emulated checkpoint peer and rendezvous server:
the attribute framing of a message and the line output to the test."""

import struct
import sys
import threading

_out_lock = threading.Lock()


def emit(line):
    with _out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def attr(code, value):
    return struct.pack("<BH", code, len(value)) + value


def parse(data):
    """(header, {code: value}) or None when the bytes do not add up."""
    if len(data) < 4:
        return None
    header = struct.unpack_from("<i", data, 0)[0]
    at, fields = 4, {}
    while at < len(data):
        if at + 3 > len(data):
            return None
        code, length = struct.unpack_from("<BH", data, at)
        at += 3
        if at + length > len(data):
            return None
        fields[code] = data[at:at + length]
        at += length
    return header, fields
