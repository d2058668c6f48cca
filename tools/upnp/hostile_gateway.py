#!/usr/bin/env python3
"""A hostile UPnP gateway's control point for SOAP actions, written from the HTTP/SOAP exchange
alone (standard library only): a client connects over TCP and sends "POST <control URL>
HTTP/1.1" with a SOAP body; an honest gateway answers with an HTTP status line and a SOAP body.
This one never answers.

  hostile_gateway.py silent|drop
    silent   accepts, reads what comes, never answers, keeps the connection open
    drop     accepts and closes every connection at once, unread
    Prints "port N" once listening and "conn" for every connection. Ends on "quit" (or end of
    input).
"""

import socket
import sys
import threading


def emit(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("silent", "drop"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    mode = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    held = []

    def hold(conn):
        try:
            while conn.recv(4096):
                pass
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

    threading.Thread(target=accept_loop, daemon=True).start()
    emit("port %d" % listener.getsockname()[1])
    for line in sys.stdin:
        if line.strip() == "quit":
            break


if __name__ == "__main__":
    main()
