#!/usr/bin/env python3
"""An independent end of the PTZ command channel, written from the byte tables
of the command stream and its frames alone (standard library only).

Listens on 127.0.0.1 (port chosen by the system, printed as the first line),
accepts one connection, reads one frame and checks that it is a PTZ command:
code 25, 504 and 505 as 4-byte integers, 506 as text. Prints it as
"received <ptz> <camera> <text>", answers with the PTZ command given on the
command line, then waits for the other end to close. Any deviation ends the
program with status 1 and a line on stderr.
"""

import socket
import struct
import sys

VT_I4 = 3
VT_BSTR = 8
FIXED_SIZES = {0: 0, 1: 0, 2: 2, 3: 4, 4: 4, 5: 8, 6: 8, 7: 8, 11: 2, 16: 1, 17: 1,
               18: 2, 19: 4, 20: 8, 21: 8, 22: 4, 23: 4}


def fail(text):
    print(text, file=sys.stderr, flush=True)
    sys.exit(1)


def read_exact(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            fail("connection closed inside a frame")
        data += chunk
    return data


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            fail("command ends inside a field")
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values[0]

    def text(self):
        units = self.take("<H")
        raw = self.data[self.at:self.at + 2 * units]
        if len(raw) != 2 * units:
            fail("text ends early")
        self.at += 2 * units
        return raw.decode("utf-16-le")


def decode_command(body):
    reader = Reader(body)
    if reader.take("<B") != 1:
        fail("bad tag")
    code = reader.take("<i")
    params = {}
    for _ in range(reader.take("<H")):
        pcode = reader.take("<I")
        vt = reader.take("<H")
        if vt == VT_BSTR:
            params[pcode] = (vt, reader.text())
        elif vt == VT_I4:
            params[pcode] = (vt, reader.take("<i"))
        elif vt in FIXED_SIZES:
            reader.at += FIXED_SIZES[vt]
            params[pcode] = (vt, None)
        else:
            fail("unexpected value type %d" % vt)
    if reader.at != len(body):
        fail("bytes left after the command")
    return code, params


def encode_command(code, params):
    out = struct.pack("<BiH", 1, code, len(params))
    for pcode, (vt, value) in params:
        out += struct.pack("<IH", pcode, vt)
        if vt == VT_I4:
            out += struct.pack("<i", value)
        else:
            units = value.encode("utf-16-le")
            out += struct.pack("<H", len(units) // 2) + units
    return out


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    if len(sys.argv) != 4:
        fail("usage: ptz_peer.py PTZCODE CAMERA TEXT")
    answer = encode_command(25, [(504, (VT_I4, int(sys.argv[1]))),
                                 (505, (VT_I4, int(sys.argv[2]))),
                                 (506, (VT_BSTR, sys.argv[3]))])
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(20)
    print(server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    conn.settimeout(20)

    total = struct.unpack("<I", read_exact(conn, 4))[0]
    if total < 4:
        fail("frame length below its own size")
    code, params = decode_command(read_exact(conn, total - 4))
    if code != 25:
        fail("command code %d, not 25" % code)
    for pcode, vt in ((504, VT_I4), (505, VT_I4), (506, VT_BSTR)):
        if pcode not in params or params[pcode][0] != vt:
            fail("parameter %d missing or not of type %d" % (pcode, vt))
    print("received %d %d %s" % (params[504][1], params[505][1], params[506][1]), flush=True)

    conn.sendall(struct.pack("<I", len(answer) + 4) + answer)
    while conn.recv(4096):
        pass
    conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
