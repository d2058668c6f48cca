#!/usr/bin/env python3
"""A flooding UDP sender beside an honest checkpoint, written from the rendezvous message byte
table alone (standard library only). Message: i32 header, then attributes of u8 code, u16
little-endian length, value; the first attribute is the type (code 15, one byte), then the
message id (code 0, 16 bytes); code 18 (one byte, 1) asks for no acknowledgement.

  udp_flooder.py
    Prints "ports FLOOD REAL": the flooding socket and the honest server's socket.
    Commands:
      go HOST PORT COUNT RATE   floods HOST:PORT with RATE datagrams a second (1,000 zero bytes
                                each, which no honest server sends) from FLOOD while sending COUNT
                                InstantMessages (type 134, no-ack, distinct ids) from REAL, one
                                every 2 ms; prints "sent COUNT FLOODED" when done and stops the flood
      quit
"""

import os
import socket
import struct
import sys
import threading
import time


def attr(code, value):
    return bytes([code]) + struct.pack("<H", len(value)) + value


def message(msg_type):
    return struct.pack("<i", 0) + attr(15, bytes([msg_type])) + attr(0, os.urandom(16)) + attr(18, b"\x01")


def emit(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main():
    flood = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    flood.bind(("127.0.0.1", 0))
    real = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    real.bind(("127.0.0.1", 0))
    emit("ports %d %d" % (flood.getsockname()[1], real.getsockname()[1]))
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        if w[0] == "quit":
            break
        if w[0] != "go":
            continue
        target = (w[1], int(w[2]))
        count, rate = int(w[3]), int(w[4])
        stop = threading.Event()
        flooded = [0]

        def flooder():
            junk = bytes(1000)
            start = time.monotonic()
            while not stop.is_set():
                due = int((time.monotonic() - start) * rate)
                while flooded[0] < due:
                    try:
                        flood.sendto(junk, target)
                    except OSError:
                        pass
                    flooded[0] += 1
                time.sleep(0.0005)

        thread = threading.Thread(target=flooder, daemon=True)
        thread.start()
        time.sleep(0.2)  # the flood is running before the first real message
        for _ in range(count):
            real.sendto(message(134), target)
            time.sleep(0.002)
        time.sleep(0.2)
        stop.set()
        thread.join()
        emit("sent %d %d" % (count, flooded[0]))


if __name__ == "__main__":
    main()
