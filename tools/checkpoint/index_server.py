#!/usr/bin/env python3
"""An emulated index server for tests, written from the index service's byte tables
(Python 3 with python3-cryptography for AES).

  index_server.py KEYHEX IVHEX [--split N] [--hold] [--silent]

Prints "port P" and serves connections on 127.0.0.1:P, one request each. A connection starts
with the u32 service word. Then either four zero bytes (obfuscated: 16 offered bytes = nonce +
size + key per 64-bit little-endian half, u32 size, our 16 random bytes back, session key =
ours + nonce per half, request and answer in AES-128-CBC with PKCS#7 and the given vector, the
answer behind its u32 length) or the plain request, whose u32 total length comes first.
Plain answers go in N parts (--split, 100 ms apart); with --hold the connection stays open
until the client closes it, otherwise it is closed after the answer. --silent accepts and
reads but never answers.
Prints "service W", "request OPCODE LENGTH" and "mode plain|obfuscated" for each connection.

Records: u32 total, 16-byte uid, (users: u16 count + Guids twice,) entries of u8 name length,
u32 value length, name, value. Stored users, networks and objects live in memory. Queries
take "name=value" (an empty query matches everything); a is the first match to return and b
the most to return (0 = all).
"""

import os
import socket
import struct
import sys
import threading
import time

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

MASK = (1 << 64) - 1
out_lock = threading.Lock()
store_lock = threading.Lock()
users, networks, objects = {}, {}, {}
passwords = {}


def emit(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Failure(Exception):
    pass


def read_exact(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def combine_halves(a, b, extra=0, sign=1):
    """a + sign * (b + extra), per 64-bit little-endian half, each modulo 2^64."""
    out = b""
    for half in range(2):
        x = struct.unpack_from("<Q", a, 8 * half)[0]
        y = struct.unpack_from("<Q", b, 8 * half)[0]
        out += struct.pack("<Q", (x + sign * (y + extra)) & MASK)
    return out


def aes(key, iv, data, encrypt):
    cipher = Cipher(algorithms.AES(key), modes.CBC(iv))
    if encrypt:
        padder = padding.PKCS7(128).padder()
        data = padder.update(data) + padder.finalize()
        op = cipher.encryptor()
        return op.update(data) + op.finalize()
    op = cipher.decryptor()
    plain = op.update(data) + op.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(plain) + unpadder.finalize()


class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def take(self, count):
        if self.at + count > len(self.data):
            raise Failure("400|Request ends early")
        piece = self.data[self.at:self.at + count]
        self.at += count
        return piece

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def short_text(self):
        return self.take(self.u8()).decode("utf-8", "replace")

    def rest(self):
        return self.take(len(self.data) - self.at)


def read_record(reader, is_user):
    start = reader.at
    total = struct.unpack("<I", reader.take(4))[0]
    uid = reader.take(16)
    lists = ([], [])
    if is_user:
        for index in range(2):
            lists[index].extend(reader.take(16) for _ in range(reader.u16()))
    props = {}
    while reader.at < start + total:
        name_length = reader.u8()
        value_length = struct.unpack("<I", reader.take(4))[0]
        name = reader.take(name_length)
        props[name] = reader.take(value_length)
    if reader.at != start + total:
        raise Failure("400|Record length mismatch")
    return {"uid": uid, "props": props, "a": lists[0], "b": lists[1]}


def write_record(record, is_user):
    body = record["uid"]
    if is_user:
        for key in ("a", "b"):
            body += struct.pack("<H", len(record[key])) + b"".join(record[key])
    for name in sorted(record["props"]):
        value = record["props"][name]
        body += struct.pack("<BI", len(name), len(value)) + name + value
    return struct.pack("<I", len(body) + 4) + body


def matches(record, query):
    if not query:
        return True
    name, _, value = query.partition("=")
    return record["props"].get(name.encode()) == value.encode()


def find_user(name):
    for record in users.values():
        if record["props"].get(b"Username") == name.encode():
            return record
    return None


def save(table, record, is_user):
    if record["uid"] == bytes(16):
        record["uid"] = os.urandom(16)
    elif record["uid"] not in table:
        raise Failure("404|No such record")
    elif is_user:
        record["a"], record["b"] = table[record["uid"]]["a"], table[record["uid"]]["b"]
    table[record["uid"]] = record
    return b"\x01" + write_record(record, is_user)


def handle(request):
    reader = Reader(request)
    reader.take(4 + 16 + 16)
    opcode = reader.u8()
    tables = {3: (users, True), 4: (networks, False), 16: (objects, False)}
    with store_lock:
        if opcode == 3:
            password = reader.short_text()
            record = read_record(reader, True)
            other = find_user(record["props"].get(b"Username", b"").decode())
            if other is not None and other["uid"] != record["uid"]:
                raise Failure("409|User name taken")
            answer = save(users, record, True)
            passwords[answer[5:21]] = password
            return answer
        if opcode in (4, 16):
            table, is_user = tables[opcode]
            return save(table, read_record(reader, is_user), is_user)
        if opcode in (5, 6, 17):
            table = {5: users, 6: networks, 17: objects}[opcode]
            uid = reader.take(16)
            if table.pop(uid, None) is None:
                raise Failure("404|No such record")
            return b"\x01"
        if opcode in (7, 8, 18):
            table = {7: users, 8: networks, 18: objects}[opcode]
            query = reader.rest().decode()
            return b"\x01" + struct.pack("<i", sum(1 for r in table.values() if matches(r, query)))
        if opcode in (9, 10, 19):
            table, is_user = {9: (users, True), 10: (networks, False), 19: (objects, False)}[opcode]
            first, most = reader.i32(), reader.i32()
            joined = reader.take(reader.u16()).decode()
            if "|" not in joined:
                raise Failure("400|Extra texts not joined by a bar")
            query = reader.rest().decode()
            found = [r for r in table.values() if matches(r, query)][first:]
            if most > 0:
                found = found[:most]
            body = b"".join(write_record(r, is_user) for r in found)
            return b"\x01" + struct.pack("<I", len(body)) + body
        if opcode == 11:
            uid = reader.take(16)
            old, new = reader.short_text(), reader.short_text()
            if uid not in users or passwords.get(uid) != old:
                raise Failure("17|Old password does not match")
            passwords[uid] = new
            return b"\x01"
        if opcode in (12, 13):
            user, network = reader.take(16), reader.take(16)
            if user not in users or network not in networks:
                raise Failure("404|No such user or network")
            members = users[user]["a"]
            if opcode == 12 and network not in members:
                members.append(network)
            if opcode == 13 and network in members:
                members.remove(network)
            return b"\x01"
        if opcode == 14:
            name, password = reader.short_text(), reader.short_text()
            record = find_user(name)
            if record is None or passwords.get(record["uid"]) != password:
                raise Failure("17|Invalid user name or password")
            return b"\x01" + write_record(record, True)
        if opcode == 15:
            record = find_user(reader.short_text())
            if record is None:
                raise Failure("No such user")
            return b"\x01" + write_record(record, True)
    raise Failure("400|Unknown operation %d" % opcode)


def answer_for(request):
    emit("request %d %d" % (request[36] if len(request) > 36 else -1, len(request)))
    try:
        return handle(request)
    except Failure as failure:
        text = str(failure).encode()
        return b"\x00" + struct.pack("<I", len(text)) + text


def serve(conn, key, iv, split, hold, silent):
    try:
        emit("service %d" % struct.unpack("<i", read_exact(conn, 4))[0])
        first = read_exact(conn, 4)
        if first == bytes(4):
            emit("mode obfuscated")
            offered = read_exact(conn, 16)
            size = struct.unpack("<I", read_exact(conn, 4))[0]
            nonce = combine_halves(offered, key, size, -1)
            if silent:
                time.sleep(60)
                return
            ours = os.urandom(16)
            conn.sendall(ours)
            session = combine_halves(ours, nonce)
            request = aes(session, iv, read_exact(conn, size), False)
            crypted = aes(session, iv, answer_for(request), True)
            conn.sendall(struct.pack("<I", len(crypted)) + crypted)
            return
        emit("mode plain")
        total = struct.unpack("<I", first)[0]
        request = first + read_exact(conn, total - 4)
        if silent:
            time.sleep(60)
            return
        answer = answer_for(request)
        step = max(1, (len(answer) + split - 1) // split)
        for at in range(0, len(answer), step):
            if at:
                time.sleep(0.1)
            conn.sendall(answer[at:at + step])
        if hold:
            while conn.recv(4096):
                pass
    except (EOFError, OSError):
        pass
    finally:
        conn.close()


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    key, iv = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2])
    split = int(sys.argv[sys.argv.index("--split") + 1]) if "--split" in sys.argv else 1
    hold, silent = "--hold" in sys.argv, "--silent" in sys.argv
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    emit("port %d" % listener.getsockname()[1])

    def accept_loop():
        while True:
            conn, _ = listener.accept()
            emit("accepted")
            threading.Thread(target=serve, args=(conn, key, iv, split, hold, silent), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    for line in sys.stdin:
        if line.strip() == "quit":
            break


if __name__ == "__main__":
    main()
