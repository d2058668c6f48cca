#!/usr/bin/python3
# A loopback FTP server for the tests: one virtual user over a folder, passive
# mode only (PORT and EPRT refused: the client must never wait for a data
# connection). Files whose name starts with "cut" are sent only half, with a
# clean end of the data connection, as a server that drops a transfer would
# leave them.
# MODE "foreign-pasv": EPSV refused and the PASV reply names 192.0.2.1 (an
# address of no one), as a server pointing its clients at a third party.
# MODE "slow": every transfer trickles at 2 bytes a second.
# Usage: ftp_test_server.py ROOT USER PASSWORD [MODE] ; prints the port, then
# serves.
import io
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class Handler(FTPHandler):
    refuse_epsv = False

    def ftp_PORT(self, line):
        self.respond("502 Active mode refused.")

    def ftp_EPRT(self, line):
        self.respond("502 Active mode refused.")

    def ftp_EPSV(self, line):
        if self.refuse_epsv:
            self.respond("502 Extended passive mode refused.")
            return
        return FTPHandler.ftp_EPSV(self, line)


    def ftp_RETR(self, file):
        if os.path.basename(file).startswith("cut"):
            with open(file, "rb") as f:
                data = f.read()
            real_open = self.run_as_current_user

            def half(function, *args, **kwargs):
                if function == self.fs.open:
                    half_file = io.BytesIO(data[: len(data) // 2])
                    half_file.name = file
                    return half_file
                return real_open(function, *args, **kwargs)

            self.run_as_current_user = half
            try:
                return FTPHandler.ftp_RETR(self, file)
            finally:
                self.run_as_current_user = real_open
        return FTPHandler.ftp_RETR(self, file)


class Trickle(ThrottledDTPHandler):
    read_limit = 0
    write_limit = 2
    ac_out_buffer_size = 2


def main():
    root, user, password = sys.argv[1:4]
    mode = sys.argv[4] if len(sys.argv) > 4 else ""
    if mode == "foreign-pasv":
        Handler.refuse_epsv = True
        Handler.masquerade_address = "192.0.2.1"
    elif mode == "slow":
        Handler.dtp_handler = Trickle
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
