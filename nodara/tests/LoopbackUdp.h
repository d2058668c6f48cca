#pragma once

#include "nodara/net/Uninetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace nodaratest {

// A UDP socket of the library bound to 127.0.0.1 on a free port.
inline nodaralib::SOCKET LoopbackUdp() {
    const nodaralib::SOCKET s = nodaralib::Uninetwork::createUDPSocket();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    nodaralib::Uninetwork::bindSocket(s, a);
    return s;
}

} // namespace nodaratest
