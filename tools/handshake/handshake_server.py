#!/usr/bin/env python3
"""An emulated handshake server and relay, written from the handshake message and relay packet
tables alone (standard library only).

Handshake connection: TCP; the client sends a 4-byte little-endian ticket, then messages.
Message: attributes of u8 type, u16 little-endian length and the value, in rising type order,
no length prefix (a message ends where the types stop rising or the data ends):
  1 message type (1 byte), 2 peer record, 3 handshake id (16), 5 method, 6 side,
  7 public IPv4, 8 private IPv4, 9 ports (u16 LE each), 10 step, 11 repeat, 12 role,
  13 relay session (u32 LE), 14 exchange (16).
Peer record: u16 total length (included), then attributes u8 code, u16 length, value; code 13 is
the local end point (4 address bytes, most significant first, u16 LE port).

The two clients of one handshake id are paired. Once both are introduced (type 1), each is
asked for its environment (step 1, repeat 0, exchange). Once both reported (type 2, step 1),
each gets the instruction (step 2) of the current method. From then on each report of one side
(type 2) becomes the other's next step (type 4, same step), a success (type 5) is passed on as
type 5 step 254, and a failure (type 3) of the current repeat restarts with repeat + 1 and the
next method; with no method left both connections are closed.

Relay (UDP and TCP on one port): a hello is u32 LE session + handshake id (20 bytes); the answer
is handshake id, u32 LE status, u16 LE port (the sender's as seen), two zero bytes. Over UDP the
first peer of a pair is answered with status 1, the second with status 2; datagrams between a
pair are then passed on. Over TCP both are answered with status 2 once paired and the bytes are
passed on.

  handshake_server.py --listen ADDR:PORT [--relay ADDR:PORT] --methods 1,5 [--inviter-role 2]
                      [--relay-session N] [--relay-corrupt]
    --inviter-role  the role (1 requesting, 2 accepting) of the peer that gets the inviter side
    --relay-corrupt the relay changes the first 4 bytes it passes on in each direction (TCP)
  Events on stdout: "intro ROLE", "env ROLE PORTS", "instruct ROLE METHOD SIDE REPEAT",
  "report ROLE STEP", "success ROLE", "failure ROLE REPEAT", "end", "relay ...".
"""

import argparse
import os
import socket
import struct
import sys
import threading

LOCK = threading.Lock()


def event(text):
    with LOCK:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def split_messages(data):
    """(messages, rest): every complete message at the front of data."""
    messages = []
    start = 0
    while start < len(data):
        if data[start] != 1:
            raise ValueError("message does not begin with attribute 1")
        pos = start
        last = -1
        complete = False
        while True:
            if pos == len(data):
                complete = True
                break
            t = data[pos]
            if t <= last:
                complete = True
                break
            if len(data) - pos < 4:
                break
            nxt = pos + 3 + struct.unpack_from("<H", data, pos + 1)[0]
            if nxt > len(data):
                break
            last = t
            pos = nxt
        if not complete:
            break
        messages.append(data[start:pos])
        start = pos
    return messages, data[start:]


def parse(data):
    msg = {"ports": []}
    pos = 0
    while pos + 3 <= len(data):
        t = data[pos]
        n = struct.unpack_from("<H", data, pos + 1)[0]
        v = data[pos + 3:pos + 3 + n]
        if t == 1:
            msg["type"] = v[0]
        elif t == 2:
            msg["peer"] = bytes(v)
        elif t == 3:
            msg["id"] = bytes(v)
        elif t == 9:
            msg["ports"] = [struct.unpack_from("<H", v, i)[0] for i in range(0, len(v) - 1, 2)]
        elif t in (5, 6, 10, 11, 12):
            msg[{5: "method", 6: "side", 10: "step", 11: "repeat", 12: "role"}[t]] = v[0]
        elif t == 14:
            msg["exchange"] = bytes(v)
        pos += 3 + n
    return msg


def attr(t, value):
    return struct.pack("<BH", t, len(value)) + value


def build(mtype, hid, method=0, side=0, public=None, private=None, ports=None, step=0, repeat=0,
          session=0, peer=None, exchange=None):
    out = attr(1, bytes([mtype]))
    if peer:
        out += attr(2, peer)
    out += attr(3, hid)
    if method:
        out += attr(5, bytes([method]))
    if side:
        out += attr(6, bytes([side]))
    if public:
        out += attr(7, socket.inet_aton(public))
    if private:
        out += attr(8, socket.inet_aton(private))
    if ports:
        out += attr(9, b"".join(struct.pack("<H", p) for p in ports))
    if step:
        out += attr(10, bytes([step]))
    if repeat:
        out += attr(11, bytes([repeat]))
    if session:
        out += attr(13, struct.pack("<I", session))
    if exchange:
        out += attr(14, exchange)
    return out


def private_address(peer):
    """The address of the peer record's local end point (code 13)."""
    if not peer or len(peer) < 2:
        return None
    pos = 2
    while pos + 3 <= len(peer):
        code = peer[pos]
        n = struct.unpack_from("<H", peer, pos + 1)[0]
        if code == 13 and n >= 4:
            return socket.inet_ntoa(peer[pos + 3:pos + 7])
        pos += 3 + n
    return None


class Client:
    def __init__(self, conn, addr):
        self.conn = conn
        self.addr = addr
        self.role = 0
        self.peer = b""
        self.ports = None

    def send(self, data):
        try:
            self.conn.sendall(data)
        except OSError:
            pass


class Session:
    def __init__(self, hid, server):
        self.hid = hid
        self.server = server
        self.clients = []
        self.repeat = 0
        self.method_index = 0
        self.instructed = False
        self.ended = False
        self.lock = threading.RLock()

    def other(self, client):
        for c in self.clients:
            if c is not client:
                return c
        return None

    def introduced(self, client):
        self.clients.append(client)
        event("intro %d" % client.role)
        if len(self.clients) == 2:
            for c in self.clients:
                c.send(build(4, self.hid, step=1, repeat=0, exchange=os.urandom(16)))

    def instruct(self):
        args = self.server.args
        method = args.methods[self.method_index]
        for c in self.clients:
            o = self.other(c)
            side = 1 if c.role == args.inviter_role else 2
            if method == 5:
                relay_host, relay_port = args.relay
                c.send(build(4, self.hid, method=method, side=side, public=relay_host, ports=[relay_port],
                             step=2, repeat=self.repeat, session=args.relay_session, peer=o.peer))
            else:
                c.send(build(4, self.hid, method=method, side=side, public=o.addr[0],
                             private=private_address(o.peer), ports=o.ports, step=2, repeat=self.repeat,
                             peer=o.peer))
            event("instruct %d %d %d %d" % (c.role, method, side, self.repeat))

    def handle(self, client, msg):
        mtype = msg.get("type", 0)
        step = msg.get("step", 0)
        repeat = msg.get("repeat", 0)
        if mtype == 1:
            client.role = msg.get("role", 0)
            client.peer = msg.get("peer", b"")
            self.introduced(client)
            return
        other = self.other(client)
        if mtype == 2 and step == 1:
            client.ports = msg["ports"]
            event("env %d %s" % (client.role, ",".join(str(p) for p in client.ports)))
            if all(c.ports is not None for c in self.clients) and len(self.clients) == 2:
                self.instructed = True
                self.instruct()
            return
        if repeat != self.repeat or other is None:
            return
        if mtype == 2:
            event("report %d %d" % (client.role, step))
            other.send(build(4, self.hid, side=msg.get("side", 0), public=client.addr[0], ports=msg["ports"],
                             step=step, repeat=repeat))
        elif mtype == 5:
            event("success %d" % client.role)
            other.send(build(5, self.hid, side=msg.get("side", 0), public=client.addr[0], ports=msg["ports"],
                             step=254, repeat=repeat))
        elif mtype == 3:
            event("failure %d %d" % (client.role, repeat))
            self.repeat += 1
            self.method_index += 1
            if self.method_index < len(self.server.args.methods):
                self.instruct()
            else:
                event("end")
                for c in self.clients:
                    try:
                        c.conn.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass


class Server:
    def __init__(self, args):
        self.args = args
        self.sessions = {}

    def serve_client(self, conn, addr):
        client = Client(conn, addr)
        session = None
        try:
            ticket = b""
            while len(ticket) < 4:
                chunk = conn.recv(4 - len(ticket))
                if not chunk:
                    return
                ticket += chunk
            held = b""
            while True:
                chunk = conn.recv(8192)
                if not chunk:
                    return
                messages, held = split_messages(held + chunk)
                for raw in messages:
                    msg = parse(raw)
                    hid = msg.get("id", b"")
                    with LOCK:
                        session = self.sessions.setdefault(hid, Session(hid, self))
                    with self.lock_for(session):
                        session.handle(client, msg)
        except (OSError, ValueError):
            pass
        finally:
            conn.close()

    def lock_for(self, session):
        return session.lock

    def run(self):
        host, port = self.args.listen
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((host, port))
        listener.listen(64)
        while True:
            conn, addr = listener.accept()
            threading.Thread(target=self.serve_client, args=(conn, addr), daemon=True).start()


class Relay:
    def __init__(self, args):
        self.args = args
        self.udp_pairs = {}
        self.tcp_waiting = {}

    def answer(self, hid, status, port):
        return hid + struct.pack("<IH", status, port) + b"\0\0"

    def run_udp(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        s.bind(tuple(self.args.relay))
        while True:
            data, src = s.recvfrom(65536)
            if len(data) == 20:
                key = data
                members = self.udp_pairs.setdefault(key, [])
                if src not in members and len(members) < 2:
                    members.append(src)
                    event("relay udp hello %s:%d" % src)
                if src in members:
                    status = 2 if len(members) == 2 and members[1] == src else 1
                    s.sendto(self.answer(data[4:], status, src[1]), src)
                    continue
            for members in self.udp_pairs.values():
                if len(members) == 2 and src in members:
                    s.sendto(data, members[1] if members[0] == src else members[0])
                    break

    def pipe(self, a, b):
        first = True
        try:
            while True:
                data = a.recv(65536)
                if not data:
                    break
                if first and self.args.relay_corrupt:
                    data = bytes(x ^ 0xFF for x in data[:4]) + data[4:]
                first = False
                b.sendall(data)
        except OSError:
            pass
        finally:
            try:
                b.shutdown(socket.SHUT_WR)
            except OSError:
                pass

    def serve_tcp(self, conn, addr):
        hello = b""
        while len(hello) < 20:
            chunk = conn.recv(20 - len(hello))
            if not chunk:
                conn.close()
                return
            hello += chunk
        event("relay tcp hello %s:%d" % addr)
        with LOCK:
            waiting = self.tcp_waiting.pop(hello, None)
            if waiting is None:
                self.tcp_waiting[hello] = (conn, addr)
                return
        other, other_addr = waiting
        other.sendall(self.answer(hello[4:], 2, other_addr[1]))
        conn.sendall(self.answer(hello[4:], 2, addr[1]))
        threading.Thread(target=self.pipe, args=(conn, other), daemon=True).start()
        threading.Thread(target=self.pipe, args=(other, conn), daemon=True).start()

    def run_tcp(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(tuple(self.args.relay))
        listener.listen(16)
        while True:
            conn, addr = listener.accept()
            threading.Thread(target=self.serve_tcp, args=(conn, addr), daemon=True).start()


def end_point(text):
    host, port = text.rsplit(":", 1)
    return [host, int(port)]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--listen", type=end_point, required=True)
    p.add_argument("--relay", type=end_point)
    p.add_argument("--methods", type=lambda t: [int(x) for x in t.split(",")], required=True)
    p.add_argument("--inviter-role", type=int, default=2)
    p.add_argument("--relay-session", type=int, default=4242)
    p.add_argument("--relay-corrupt", action="store_true")
    args = p.parse_args()
    if args.relay:
        relay = Relay(args)
        threading.Thread(target=relay.run_udp, daemon=True).start()
        threading.Thread(target=relay.run_tcp, daemon=True).start()
    Server(args).run()


if __name__ == "__main__":
    main()
