// A software modem on a pseudo terminal, for trying the desk's modem hosts:
//   kx_softmodem [--host 127.0.0.1:6107] [--answers BUSY,CONNECT 33600]
// prints the terminal's device; put it into the "SerialPortDevices" setting
// (COM1) and dial any number. Runs until stdin closes or Ctrl-C.
#include "tools/softmodem/SoftModem.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    softmodem::SoftModem::Options options;
    options.hostPort = 6107;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--host") {
            const size_t colon = value.rfind(':');
            options.hostAddress = value.substr(0, colon);
            if (colon != std::string::npos) {
                options.hostPort = static_cast<uint16_t>(std::stoi(value.substr(colon + 1)));
            }
        } else if (flag == "--answers") {
            size_t start = 0;
            for (;;) {
                const size_t comma = value.find(',', start);
                options.script.push_back(value.substr(start, comma - start));
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        } else {
            std::fprintf(stderr, "usage: %s [--host ADDRESS:PORT] [--answers A,B,...]\n", argv[0]);
            return 2;
        }
    }
    softmodem::SoftModem modem(options);
    if (!modem.Start()) {
        std::perror("openpty");
        return 1;
    }
    std::printf("%s\n", modem.DevicePath().c_str());
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
