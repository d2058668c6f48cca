#!/usr/bin/python3
# A loopback FTP server for the tests: one virtual user over a folder, active
# mode only (PASV and EPSV refused). Files whose name starts with "cut" are
# sent only half, with a clean end of the data connection, as a server that
# drops a transfer would leave them.
# Usage: ftp_test_server.py ROOT USER PASSWORD ; prints the port, then serves.
import io
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class Handler(FTPHandler):
    def ftp_PASV(self, line):
        self.respond("502 Passive mode refused.")

    def ftp_EPSV(self, line):
        self.respond("502 Passive mode refused.")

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


def main():
    root, user, password = sys.argv[1:4]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
