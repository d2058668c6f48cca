#!/usr/bin/env python3
"""A hostile checkpoint (rendezvous) server for the session opening, written from the opening's
byte table alone (standard library only): a TCP connection to PORT carries a 4-byte
little-endian request word (0xCCCCCCCC asks for the UDP ports text, any other word for a TCP
session whose answer is a 4-byte session token). This server never gives an honest answer.

  hostile_checkpoint.py stream|trickle MS|silent
    stream      after the request word, sends bytes without end (64 KiB at a time)
    trickle MS  after the request word, sends one byte of a ports text that never ends every MS ms
    silent      accepts, reads the request word and sends nothing
    Prints "port N" once listening; per connection "word HEX" and, once the client has closed
    it, "closed SENT" with the bytes sent to it. Ends on "quit" (or end of input).
"""

import socket
import struct
import sys
import threading
import time


def emit(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def serve(conn, mode, interval):
    sent = 0
    try:
        word = b""
        while len(word) < 4:
            part = conn.recv(4 - len(word))
            if not part:
                raise OSError("closed before the request word")
            word += part
        emit("word %08X" % struct.unpack("<I", word)[0])
        if mode == "stream":
            block = b"<UDPPORTS>" + b"9" * 65526
            while True:
                conn.sendall(block)
                sent += len(block)
        elif mode == "trickle":
            text = b"<UDPPORTS>1"
            while True:
                conn.sendall(text[sent % len(text):][:1] if sent < len(text) else b"1")
                sent += 1
                time.sleep(interval / 1000.0)
        else:
            while conn.recv(4096):
                pass
    except OSError:
        pass
    emit("closed %d" % sent)
    conn.close()


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("stream", "trickle", "silent"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    mode = sys.argv[1]
    interval = int(sys.argv[2]) if mode == "trickle" else 0
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def accept_loop():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(conn, mode, interval), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    emit("port %d" % listener.getsockname()[1])
    for line in sys.stdin:
        if line.strip() == "quit":
            break


if __name__ == "__main__":
    main()
