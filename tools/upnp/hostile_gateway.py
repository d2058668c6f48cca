#!/usr/bin/env python3
"""A hostile UPnP gateway's control point for SOAP actions, written from the HTTP/SOAP exchange
alone (standard library only): a client connects over TCP and sends "POST <control URL>
HTTP/1.1" with a SOAP body; an honest gateway answers with an HTTP status line and a SOAP body.
This one never answers in full.

  hostile_gateway.py silent|drop|syndrop|trickle MS
    silent      accepts, reads what comes, never answers, keeps the connection open
    drop        accepts and closes every connection at once, unread
    syndrop     never completes a connection: its accept queue is kept full, so the system
                drops the client's connection requests (SYN) unanswered
    trickle MS  accepts and sends one byte of an answer that never ends every MS ms
    Prints "port N" once listening and "conn" for every connection accepted. Ends on "quit"
    (or end of input).
"""

import select
import socket
import sys
import threading
import time


def emit(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main():
    modes = ("silent", "drop", "syndrop", "trickle")
    if len(sys.argv) < 2 or sys.argv[1] not in modes or (sys.argv[1] == "trickle") != (len(sys.argv) == 3):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    mode = sys.argv[1]
    interval = int(sys.argv[2]) / 1000.0 if mode == "trickle" else 0
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    held = []
    if mode == "syndrop":
        # A backlog of 0 holds one finished connection; with it never accepted, the system drops
        # every later SYN. Two fillers, in case the system counts one more.
        listener.listen(0)
        for _ in range(2):
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            filler.setblocking(False)
            filler.connect_ex(listener.getsockname())
            held.append(filler)
        select.select([], [held[0]], [], 5.0)  # the first one is through
        emit("port %d" % listener.getsockname()[1])
        for line in sys.stdin:
            if line.strip() == "quit":
                break
        return
    listener.listen(64)

    def hold(conn):
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass

    def trickle(conn):
        # A status line and headers that never end, one byte at a time.
        text = b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nX-Padding: "
        sent = 0
        try:
            while True:
                conn.sendall(text[sent:sent + 1] if sent < len(text) else b"a")
                sent += 1
                time.sleep(interval)
        except OSError:
            pass

    def accept_loop():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            emit("conn")
            if mode == "drop":
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
                conn.close()
            else:
                held.append(conn)
                threading.Thread(target=hold, args=(conn,), daemon=True).start()
                if mode == "trickle":
                    threading.Thread(target=trickle, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    emit("port %d" % listener.getsockname()[1])
    for line in sys.stdin:
        if line.strip() == "quit":
            break


if __name__ == "__main__":
    main()
