#!/usr/bin/env python3
"""An emulated checkpoint (rendezvous) server for tests, written from the message byte tables
alone (standard library only). It does what the test tells it on stdin, one command a line, and
reports what it receives on stdout, one event a line.

Message: i32 header, then attributes of u8 code, u16 length, value (little-endian); the first
attribute is the message type (code 15, one byte). Codes used here: 0 message id (16 bytes),
16 transaction id (16), 18 no-ack flag (1), 12 value (i32), 7 end point (4 address bytes most
significant first, 2 port bytes least significant first), 25 session token (i32).

  checkpoint_peer.py udp
    Prints "ports MAIN SAME OTHER": three UDP sockets, 127.0.0.1:MAIN, 127.0.0.1:SAME and
    127.0.0.2:OTHER (the last two play foreign senders).
    Commands:
      target PORT                      where the client listens (on 127.0.0.1)
      autoack on|off                   acknowledge what arrives on MAIN (default off)
      send SOCK TYPE ID [noack] [copies N] [gap MS] [value V]
                                       SOCK is main, same or other; ID 32 hex digits
      ack ID                           an acknowledgement (type 255) from MAIN
      burst N TYPE                     N messages with fresh ids from MAIN, each sent once its
                                       predecessor was acknowledged; then "burst done N"
      quit
    Events: "got SOCK TYPE ID NOACK HEADER" for every datagram.

  checkpoint_peer.py tcp
    Prints "port P" and accepts connections on 127.0.0.1:P; the newest is the current one.
    A connection opened while a recovery answer is armed first reads the 4-byte request word
    ("word HEX") and answers as armed.
    Commands:
      frame TYPE ID                    a message behind its u32 length
      raw HEX                          bytes as given
      recovery token N | zero | zero-extra | other-extra N | silent
      close                            closes the current connection
      quit
    Events: "accepted", "keepalive", "frame TYPE ID", "closed", "word HEX".
"""

import os
import socket
import struct
import sys
import threading
import time

from wire import attr, emit, parse

ACK = 255


def commands():
    """The test's commands as word lists, until "quit" or the end of stdin."""
    for line in sys.stdin:
        words = line.split()
        if words and words[0] == "quit":
            return
        if words:
            yield words


def build_message(msg_type, msg_id, header=0, no_ack=False, value=None, transaction=None):
    data = struct.pack("<i", header) + attr(15, bytes([msg_type]))
    data += attr(0, msg_id)
    data += attr(16, transaction if transaction is not None else os.urandom(16))
    if value is not None:
        data += attr(12, struct.pack("<i", value))
    if no_ack:
        data += attr(18, b"\x01")
    return data


def parse_message(data):
    """Returns (header, type, message id, no-ack) or None when the bytes do not add up."""
    parsed = parse(data)
    if parsed is None:
        return None
    header, fields = parsed
    msg_type = fields.get(15, b"\x9b")[0]
    msg_id = fields.get(0, bytes(16))
    no_ack = 1 if fields.get(18, b"\x00")[0] else 0
    return header, msg_type, msg_id, no_ack


def run_udp():
    socks = {
        "main": socket.socket(socket.AF_INET, socket.SOCK_DGRAM),
        "same": socket.socket(socket.AF_INET, socket.SOCK_DGRAM),
        "other": socket.socket(socket.AF_INET, socket.SOCK_DGRAM),
    }
    socks["main"].bind(("127.0.0.1", 0))
    socks["same"].bind(("127.0.0.1", 0))
    socks["other"].bind(("127.0.0.2", 0))
    state = {"target": None, "autoack": False, "burst_wait": None}
    acked = threading.Condition()

    def receiver(name, sock):
        while True:
            try:
                data, _ = sock.recvfrom(65535)
            except OSError:
                return
            parsed = parse_message(data)
            if parsed is None:
                emit("got %s bad - 0 0" % name)
                continue
            header, msg_type, msg_id, no_ack = parsed
            emit("got %s %d %s %d %d" % (name, msg_type, msg_id.hex(), no_ack, header))
            if name != "main":
                continue
            if msg_type == ACK:
                with acked:
                    if state["burst_wait"] == msg_id:
                        state["burst_wait"] = None
                        acked.notify_all()
            elif state["autoack"] and not no_ack and state["target"]:
                sock.sendto(build_message(ACK, msg_id), state["target"])

    for name, sock in socks.items():
        threading.Thread(target=receiver, args=(name, sock), daemon=True).start()
    emit("ports %d %d %d" % tuple(socks[n].getsockname()[1] for n in ("main", "same", "other")))

    for words in commands():
        command = words[0]
        if command == "target":
            state["target"] = ("127.0.0.1", int(words[1]))
        elif command == "autoack":
            state["autoack"] = words[1] == "on"
        elif command == "ack":
            socks["main"].sendto(build_message(ACK, bytes.fromhex(words[1])), state["target"])
        elif command == "send":
            sock = socks[words[1]]
            msg_type = int(words[2])
            msg_id = bytes.fromhex(words[3])
            no_ack = "noack" in words
            copies, gap, value = 1, 0.0, None
            if "copies" in words:
                copies = int(words[words.index("copies") + 1])
            if "gap" in words:
                gap = int(words[words.index("gap") + 1]) / 1000.0
            if "value" in words:
                value = int(words[words.index("value") + 1])
            data = build_message(msg_type, msg_id, no_ack=no_ack, value=value)
            for i in range(copies):
                if i:
                    time.sleep(gap)
                sock.sendto(data, state["target"])
        elif command == "burst":
            count, msg_type = int(words[1]), int(words[2])
            done = 0
            for _ in range(count):
                msg_id = os.urandom(16)
                with acked:
                    state["burst_wait"] = msg_id
                    socks["main"].sendto(build_message(msg_type, msg_id), state["target"])
                    if not acked.wait_for(lambda: state["burst_wait"] is None, timeout=5):
                        break
                done += 1
            emit("burst done %d" % done)
    for sock in socks.values():
        sock.close()


def run_tcp():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    state = {"current": None, "recovery": None}
    lock = threading.Lock()

    def read_exact(conn, count):
        data = b""
        while len(data) < count:
            try:
                chunk = conn.recv(count - len(data))
            except OSError:
                return None
            if not chunk:
                return None
            data += chunk
        return data

    def answer_recovery(conn, mode):
        word = read_exact(conn, 4)
        if word is None:
            emit("closed")
            return False
        emit("word %s" % word.hex())
        kind = mode[0]
        if kind == "token":
            conn.sendall(struct.pack("<i", int(mode[1])))
        elif kind == "zero":
            conn.sendall(struct.pack("<i", 0))
        elif kind == "zero-extra":
            conn.sendall(struct.pack("<i", 0) + b"\x01\x02")
        elif kind == "other-extra":
            conn.sendall(struct.pack("<i", int(mode[1])) + b"\x01\x02")
        return True

    def serve(conn, mode):
        if mode is not None and not answer_recovery(conn, mode):
            return
        while True:
            head = read_exact(conn, 4)
            if head is None:
                emit("closed")
                return
            length = struct.unpack("<I", head)[0]
            if length == 0:
                emit("keepalive")
                continue
            body = read_exact(conn, length)
            if body is None:
                emit("closed")
                return
            parsed = parse_message(body)
            if parsed is None:
                emit("frame bad -")
            else:
                emit("frame %d %s" % (parsed[1], parsed[2].hex()))

    def acceptor():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            with lock:
                mode, state["recovery"] = state["recovery"], None
                state["current"] = conn
            emit("accepted")
            threading.Thread(target=serve, args=(conn, mode), daemon=True).start()

    threading.Thread(target=acceptor, daemon=True).start()
    emit("port %d" % listener.getsockname()[1])

    for words in commands():
        command = words[0]
        with lock:
            conn = state["current"]
            if command == "recovery":
                state["recovery"] = words[1:]
                continue
        try:
            if command == "frame":
                body = build_message(int(words[1]), bytes.fromhex(words[2]))
                conn.sendall(struct.pack("<I", len(body)) + body)
            elif command == "raw":
                conn.sendall(bytes.fromhex(words[1]))
            elif command == "close":
                conn.shutdown(socket.SHUT_RDWR)
                conn.close()
        except (OSError, AttributeError) as error:
            emit("error %s" % error)
    listener.close()


if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in ("udp", "tcp"):
        print("usage: checkpoint_peer.py udp|tcp", file=sys.stderr)
        sys.exit(2)
    run_udp() if sys.argv[1] == "udp" else run_tcp()
