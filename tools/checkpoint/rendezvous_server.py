#!/usr/bin/env python3
"""An emulated checkpoint (rendezvous) server that whole clients log into, written from the
message, peer-record and session byte tables alone (standard library only). The test drives it
on stdin, one command a line; it reports on stdout, one event a line.

Session opening: a TCP connection to PORT carries a 4-byte little-endian request word.
0xCCCCCCCC asks for the UDP ports: the answer is the ports text and the connection closes.
Any other word asks for a TCP session: the answer is a 4-byte session token, then messages
behind u32 lengths (a length of 0 is a keep-alive). Over UDP every message that has no no-ack
flag is acknowledged (type 255 carrying its message id) from the socket it came to.

Message: i32 header, attributes of u8 code, u16 length, value; the first is the type (code 15).
Peer record: u16 total length (included), attributes of u8 code, u16 length, value
(12 id, 19 secondary id, 20 extra value).

  rendezvous_server.py PASSWORD
    Prints "ports TCP UDP1 UDP2".
    Commands:
      portstext TEXT          what a UDP request word is answered with (default lists UDP1,UDP2)
      echo-ignore PORT        Echo messages to that UDP port stay unacknowledged
      tcpreply token|extra    extra: the token plus two bytes (not a session answer)
      auth VALUE [TEXT]       the value of the next authentication answers (default 1)
      auth-redirect PORT TOK  the next authentication is answered by a redirect to PORT (UDP1's address)
      auth-silent on|off      authentication requests go unanswered (and unacknowledged)
      queryreply TOTAL CHUNK SEND   answer queries with TOTAL, CHUNK peers a message, SEND peers in all
      connectmode refuse N | approve | silent
      foreignaccept SLOT      a PeerAcceptRequest for a peer id that is not the client's
      unsolicited SLOT N      N PeerAcceptRequests addressed to the client that no peer asked for
                              (each from a new requester, handshake server at 127.0.0.1:HSPORT
                              when "unsolicited SLOT N HSPORT", else port 1)
      forge SLOT              fragments of one message with forged counts, numbers and sizes, then
                              the real ones: the client must see 1300 "a" and 5 "b"
      imflood SLOT N          N first fragments of N messages from one sender, each announcing
                              65535 fragments, none ever finished
      imhold N                hold the next N forwarded instant-message fragments, then send them reversed
      down SLOT [PORT TOKEN]  CheckPointDown, with a next checkpoint when PORT is given
      closetcp SLOT           closes the client's TCP connection
      quit
    Events: "word HEX", "login SLOT ok|bad|none" (proof checked), "client SLOT IDHEX",
    "got TYPE", "query TEXT", "connect TYPE", "acceptresponse VALUE", "im VALUEHEX LENGTH",
    "keepalive", "tcpclosed", "done COMMAND" once a command has been carried out.
"""

import os
import socket
import struct
import sys
import threading

from aes256 import encrypt_cbc
from wire import attr, emit, parse

ACK, ECHO = 255, 254


def build(msg_type, fields, header=0):
    """fields: list of (code, bytes), written after the type and a fresh message id."""
    data = struct.pack("<i", header) + attr(15, bytes([msg_type]))
    if not any(code == 0 for code, _ in fields):
        data += attr(0, os.urandom(16))
    for code, value in fields:
        data += attr(code, value)
    return data


def peer_record(peer_id, secondary, extra=0):
    body = attr(12, peer_id) + attr(19, secondary)
    if extra:
        body += attr(20, struct.pack("<I", extra))
    return struct.pack("<H", len(body) + 2) + body


def end_point(port, address=b"\x7f\x00\x00\x01"):
    return address + struct.pack("<H", port)


def proof(password, token1, token2, transaction):
    key = (password.encode() + b"\xff" * 32)[:32]
    return encrypt_cbc(key, transaction, token1 + token2).hex().upper().encode()


class Server:
    def __init__(self, password):
        self.password = password
        self.lock = threading.RLock()
        self.tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.tcp.bind(("127.0.0.1", 0))
        self.tcp.listen(8)
        self.udp = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(2)]
        for s in self.udp:
            s.bind(("127.0.0.1", 0))
        self.ports = [self.tcp.getsockname()[1]] + [s.getsockname()[1] for s in self.udp]
        self.ports_text = "<UDPPORTS>%d,%d</UDPPORTS>" % (self.ports[1], self.ports[2])
        self.echo_ignore = set()
        self.tcp_reply = "token"
        self.auth_value, self.auth_text = 1, b""
        self.auth_redirect = None
        self.auth_silent = False
        self.query_reply = None
        self.connect_mode = ("refuse", -4)
        self.clients = []  # dicts: id, secondary, send(bytes), token, tcp conn or None
        self.seen = set()
        self.pending_accepts = {}
        self.hold, self.held = 0, []

    # -- transport --
    def udp_sender(self, sock, addr):
        return lambda data: sock.sendto(data, addr)

    def tcp_sender(self, conn):
        def send(data):
            try:
                conn.sendall(struct.pack("<I", len(data)) + data)
            except OSError:
                pass
        return send

    def serve_udp(self, sock):
        while True:
            try:
                data, addr = sock.recvfrom(65535)
            except OSError:
                return
            parsed = parse(data)
            if parsed is None:
                continue
            header, fields = parsed
            msg_type = fields.get(15, b"\x9b")[0]
            msg_id = fields.get(0, bytes(16))
            if msg_type == ACK:
                continue
            port = sock.getsockname()[1]
            if msg_type == ECHO and port in self.echo_ignore:
                continue
            # A silent server does not even acknowledge the authentication request.
            silent = msg_type == 120 and self.auth_silent
            if not fields.get(18, b"\x00")[0] and not silent:
                sock.sendto(build(ACK, [(0, msg_id)]), addr)
            with self.lock:
                if msg_id in self.seen:
                    continue
                self.seen.add(msg_id)
            if msg_type != ECHO:
                self.handle(fields, self.udp_sender(sock, addr), None)

    def serve_tcp(self, conn):
        def read(count):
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

        word = read(4)
        if word is None:
            return
        emit("word %s" % word.hex())
        if word == b"\xcc\xcc\xcc\xcc":
            conn.sendall(self.ports_text.encode())
            conn.close()
            return
        token = struct.unpack("<i", os.urandom(4))[0] | 1
        if self.tcp_reply == "extra":
            self.tcp_reply = "token"
            conn.sendall(struct.pack("<i", token) + b"\x01\x02")
            conn.close()
            return
        conn.sendall(struct.pack("<i", token))
        send = self.tcp_sender(conn)
        while True:
            head = read(4)
            if head is None:
                emit("tcpclosed")
                return
            length = struct.unpack("<I", head)[0]
            if length == 0:
                emit("keepalive")
                continue
            body = read(length)
            parsed = parse(body) if body is not None else None
            if parsed is None:
                emit("tcpclosed")
                return
            self.handle(parsed[1], send, conn)

    # -- messages --
    def client_by_id(self, peer_id):
        for c in self.clients:
            if c["id"] == peer_id:
                return c
        return None

    def handle(self, f, send, conn):
        msg_type = f.get(15, b"\x9b")[0]
        emit("got %d" % msg_type)
        transaction = f.get(16, os.urandom(16))
        if msg_type == 120:
            self.login(f, send, conn, transaction)
        elif msg_type == 123:
            self.query(f, send, transaction)
        elif msg_type == 125:
            self.connect(f, send, transaction)
        elif msg_type == 128:
            self.accept_response(f)
        elif msg_type == 134:
            self.instant_message(f)
        elif msg_type == 132:
            emit("keepalive")

    def login(self, f, send, conn, transaction):
        text = f.get(3)
        if text is None:
            verdict = "none"
        else:
            expected = proof(self.password, f.get(1, bytes(16)), f.get(2, bytes(16)), transaction)
            verdict = "ok" if text == expected else "bad"
        with self.lock:
            slot = len(self.clients)
            emit("login %d %s" % (slot, verdict))
            if self.auth_silent:
                return
            if self.auth_redirect is not None:
                port, token = self.auth_redirect
                self.auth_redirect = None
                send(build(122, [(16, transaction), (7, end_point(port)), (25, struct.pack("<i", token))]))
                return
            if self.auth_value < 1:
                fields = [(16, transaction), (12, struct.pack("<i", self.auth_value))]
                if self.auth_text:
                    fields.append((19, self.auth_text))
                send(build(121, fields))
                return
            client = {"id": os.urandom(16), "secondary": os.urandom(16), "send": send, "conn": conn}
            self.clients.append(client)
            emit("client %d %s" % (slot, client["id"].hex()))
            token = struct.unpack("<i", os.urandom(4))[0] | 1
            send(build(121, [(16, transaction), (12, struct.pack("<i", self.auth_value)),
                             (5, peer_record(client["id"], client["secondary"]))], header=token))

    def query(self, f, send, transaction):
        emit("query %s" % f.get(8, b"").decode(errors="replace").replace("\n", " ").strip())
        if self.query_reply is None:
            return
        total, chunk, count = self.query_reply
        sent = 0
        while sent < count:
            n = min(chunk, count - sent)
            records = b"".join(peer_record(os.urandom(16), os.urandom(16)) for _ in range(n))
            send(build(124, [(16, transaction), (12, struct.pack("<i", total)), (6, records)]))
            sent += n

    def connect(self, f, send, transaction):
        requester = self.client_by_id(f.get(4, b""))
        target = self.client_by_id(f.get(9, b""))
        emit("connect %d" % f.get(11, b"\xff")[0])
        if requester is None or self.connect_mode[0] == "silent":
            return
        if self.connect_mode[0] == "refuse" or target is None:
            value = self.connect_mode[1] if self.connect_mode[0] == "refuse" else -2
            send(build(126, [(16, transaction), (4, requester["id"]), (12, struct.pack("<i", value))]))
            return
        handshake = os.urandom(16)
        accept_transaction = os.urandom(16)
        with self.lock:
            self.pending_accepts[accept_transaction] = (requester, transaction, target, handshake)
        target["send"](build(127, [(16, accept_transaction), (4, target["id"]),
                                   (6, peer_record(requester["id"], requester["secondary"])),
                                   (11, f.get(11, b"\x01")), (13, end_point(1)), (14, handshake),
                                   (25, struct.pack("<i", 7))]))

    def accept_response(self, f):
        value = struct.unpack("<i", f.get(12, struct.pack("<i", 0)))[0]
        emit("acceptresponse %d" % value)
        with self.lock:
            pending = self.pending_accepts.pop(f.get(16, b""), None)
        if pending is None:
            return
        requester, transaction, target, handshake = pending
        fields = [(16, transaction), (4, requester["id"]), (12, struct.pack("<i", 1 if value == 1 else -4))]
        if value == 1:
            fields += [(6, peer_record(target["id"], target["secondary"])), (13, end_point(1)), (14, handshake),
                       (11, b"\x01"), (25, struct.pack("<i", 7))]
        requester["send"](build(126, fields))

    def instant_message(self, f):
        emit("im %08x %d" % (struct.unpack("<I", f.get(12, bytes(4)))[0], len(f.get(19, b""))))
        target = self.client_by_id(f.get(20, b""))
        if target is None:
            return
        fields = [(code, value) for code, value in f.items() if code not in (0, 15, 18)]
        data = build(134, fields)
        with self.lock:
            if self.hold > 0:
                self.held.append(data)
                self.hold -= 1
                if self.hold == 0:
                    for d in reversed(self.held):
                        target["send"](d)
                    self.held = []
                return
        target["send"](data)

    def forge(self, slot):
        client = self.clients[slot]
        transaction = os.urandom(16)

        def fragment(count, number, data):
            return build(134, [(16, transaction), (20, client["id"]), (21, client["secondary"]),
                               (22, struct.pack("<i", 9)), (12, struct.pack("<I", (count << 16) | number)),
                               (19, data)])

        for data in (fragment(2, 1, b"a" * 1300),   # the real first fragment fixes the count at 2
                     fragment(3, 2, b"x" * 5),      # another count
                     fragment(2, 1, b"z" * 1300),   # the same number again
                     fragment(2, 3, b"y" * 5),      # a number beyond the count
                     fragment(2, 0, b"y" * 5),      # number 0
                     fragment(2, 2, b"b" * 5)):     # the real last fragment
            client["send"](data)

    # -- commands --
    def run(self):
        threading.Thread(target=self.accept_loop, daemon=True).start()
        for s in self.udp:
            threading.Thread(target=self.serve_udp, args=(s,), daemon=True).start()
        emit("ports %d %d %d" % tuple(self.ports))
        for line in sys.stdin:
            w = line.split()
            if not w:
                continue
            c = w[0]
            if c == "quit":
                break
            with self.lock:
                if c == "portstext":
                    self.ports_text = line.split(None, 1)[1].strip() if len(w) > 1 else ""
                elif c == "echo-ignore":
                    self.echo_ignore.add(int(w[1]))
                elif c == "tcpreply":
                    self.tcp_reply = w[1]
                elif c == "auth":
                    self.auth_value = int(w[1])
                    self.auth_text = w[2].encode() if len(w) > 2 else b""
                elif c == "auth-redirect":
                    self.auth_redirect = (int(w[1]), int(w[2]))
                elif c == "auth-silent":
                    self.auth_silent = w[1] == "on"
                elif c == "queryreply":
                    self.query_reply = (int(w[1]), int(w[2]), int(w[3]))
                elif c == "connectmode":
                    self.connect_mode = ("refuse", int(w[2])) if w[1] == "refuse" else (w[1], 0)
                elif c == "foreignaccept":
                    client = self.clients[int(w[1])]
                    client["send"](build(127, [(16, os.urandom(16)), (4, os.urandom(16)),
                                               (6, peer_record(os.urandom(16), os.urandom(16))),
                                               (11, b"\x01"), (13, end_point(1)), (14, os.urandom(16))]))
                elif c == "unsolicited":
                    client = self.clients[int(w[1])]
                    handshake_port = int(w[3]) if len(w) > 3 else 1
                    for _ in range(int(w[2])):
                        client["send"](build(127, [(16, os.urandom(16)), (4, client["id"]),
                                                   (6, peer_record(os.urandom(16), os.urandom(16))),
                                                   (11, b"\x01"), (13, end_point(handshake_port)),
                                                   (14, os.urandom(16)), (25, struct.pack("<i", 7))]))
                elif c == "forge":
                    self.forge(int(w[1]))
                elif c == "imflood":
                    client = self.clients[int(w[1])]
                    sender = os.urandom(16)
                    for _ in range(int(w[2])):
                        client["send"](build(134, [(16, os.urandom(16)), (4, sender), (20, client["id"]),
                                                   (21, client["secondary"]), (22, struct.pack("<i", 9)),
                                                   (12, struct.pack("<I", (0xFFFF << 16) | 1)),
                                                   (19, b"f" * 1300)]))
                elif c == "imhold":
                    self.hold = int(w[1])
                elif c == "down":
                    fields = [(16, os.urandom(16))]
                    if len(w) > 2:
                        fields += [(7, end_point(int(w[2]))), (25, struct.pack("<i", int(w[3])))]
                    self.clients[int(w[1])]["send"](build(135, fields))
                elif c == "closetcp":
                    conn = self.clients[int(w[1])]["conn"]
                    if conn is not None:
                        conn.shutdown(socket.SHUT_RDWR)
                        conn.close()
            # Settings take effect for what arrives after this line.
            emit("done %s" % c)

    def accept_loop(self):
        while True:
            try:
                conn, _ = self.tcp.accept()
            except OSError:
                return
            threading.Thread(target=self.serve_tcp, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: rendezvous_server.py PASSWORD", file=sys.stderr)
        sys.exit(2)
    Server(sys.argv[1]).run()
