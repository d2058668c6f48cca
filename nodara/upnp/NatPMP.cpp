/*
 * Asks a gateway over NAT-PMP for the public address or for a port mapping. Both calls bind a UDP
 * socket, hand a request to Exchange, pick the field they need out of the answer and close the
 * socket again. Failure shows as ANY or as port 0, whatever its cause. Exchange blocks the calling
 * thread while it waits.
 */
#include "nodara/upnp/NatPMP.h"

#include "nodara/net/Uninetwork.h"
#include "platform/bytes/BigEndian.h"
#include "platform/time/Tick.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace nodaralib {

namespace {

constexpr int kAttempts = 2;
constexpr int kAnswerWaitMs = 250;
constexpr uint8_t kOpExternalAddress = 0;
constexpr uint8_t kOpMapUdp = 1;
constexpr uint8_t kOpMapTcp = 2;
constexpr uint8_t kAnswerFlag = 0x80;
constexpr size_t kAddressAnswerBytes = 12;
constexpr size_t kMapAnswerBytes = 16;

// Sends the request up to twice and waits for an answer of the gateway itself, from its
// NAT-PMP port: anyone on the LAN could otherwise claim a public address or a mapping.
bool Exchange(SOCKET s, const uint8_t* request, size_t requestLength, const IP4Address& gateway, uint8_t opcode,
              size_t answerLength, uint8_t* answer, IP4Address* answeredBy) {
    sockaddr_in to{};
    gateway.As_sockaddr_in(&to, NatPMP::ServerPort);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A failed send uses up its attempt without waiting.
        if (::sendto(s, request, requestLength, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) < 0) {
            continue;
        }
        // The deadline is fixed per attempt, so unrelated datagrams cannot stretch the wait. Two
        // silent attempts take about 2 * 250 = 500 ms.
        const uint64_t end = plat::MonotonicMs() + kAnswerWaitMs;
        for (uint64_t now = plat::MonotonicMs(); now < end; now = plat::MonotonicMs()) {
            pollfd readable{s, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(end - now)) <= 0) {
                break;
            }
            // Larger than either expected answer, so an overlong datagram shows a different n and
            // is refused; a buffer of the exact size would cut it to a matching length.
            uint8_t buffer[64];
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t n = ::recvfrom(s, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                         &length);
            // A negative n has to be ruled out before the cast to size_t. Address and port are
            // compared without conversion, as both sides are in network order.
            if (n < 0 || from.sin_addr.s_addr != to.sin_addr.s_addr || from.sin_port != to.sin_port ||
                !NatPMP::IsAnswer(buffer, static_cast<size_t>(n), opcode, answerLength)) {
                continue;
            }
            std::copy(buffer, buffer + answerLength, answer);
            if (answeredBy != nullptr) {
                *answeredBy = IP4Address(ntohl(from.sin_addr.s_addr));
            }
            return true;
        }
    }
    return false;
}

// The caller owns the returned socket and must close it; after a failed bind it is closed here.
SOCKET BoundSocket(const IP4Address& address) {
    const SOCKET s = Uninetwork::createUDPSocket();
    if (s == INVALID_SOCKET) {
        return INVALID_SOCKET;
    }
    sockaddr_in local{};
    address.As_sockaddr_in(&local, NatPMP::ClientPort);
    if (!Uninetwork::bindSocket(s, local)) {
        Uninetwork::SocketClose(s);
        return INVALID_SOCKET;
    }
    return s;
}

} // namespace

// The length is compared first, so a short datagram is refused before its bytes are read. Opcode 2
// is answered by 0x82. A nonzero result code in bytes 2 and 3 counts as no answer, so Exchange
// goes on waiting and may send again.
bool NatPMP::IsAnswer(const uint8_t* answer, size_t length, uint8_t opcode, size_t expectedLength) {
    return length == expectedLength && answer[0] == 0 && answer[1] == (kAnswerFlag | opcode) && answer[2] == 0 &&
           answer[3] == 0;
}

IP4Address NatPMP::getExternalAddress(const IP4Address& localAddress, IP4Address* gateway) {
    // Set up front, so that each failing exit leaves ANY.
    if (gateway != nullptr) {
        *gateway = IP4Address::ANY;
    }
    const SOCKET s = BoundSocket(localAddress);
    if (s == INVALID_SOCKET) {
        return IP4Address::ANY;
    }
    IP4Address result;
    const IP4Address defaultGateway = Uninetwork::getDefaultGateway();
    if (defaultGateway != IP4Address::ANY) {
        const uint8_t request[2] = {0, kOpExternalAddress};
        uint8_t answer[kAddressAnswerBytes];
        IP4Address answeredBy;
        if (Exchange(s, request, sizeof(request), defaultGateway, kOpExternalAddress, sizeof(answer), answer,
                     &answeredBy)) {
            // The address follows the version, the opcode, a 2-byte result and a 4-byte time: 1 +
            // 1 + 2 + 4 = 8.
            result = IP4Address::ParseFromBytes(answer, 8);
            if (gateway != nullptr) {
                *gateway = answeredBy;
            }
        }
    }
    Uninetwork::SocketClose(s);
    return result;
}

unsigned short NatPMP::Map(int connectionType, unsigned short internalPort, unsigned short suggestedExternalPort,
                           unsigned lifetimeSeconds, IP4Address gateway) {
    if (gateway == IP4Address::ANY) {
        gateway = Uninetwork::getDefaultGateway();
        if (gateway == IP4Address::ANY) {
            return 0;
        }
    }
    const SOCKET s = BoundSocket(IP4Address::ANY);
    if (s == INVALID_SOCKET) {
        return 0;
    }
    // Anything but 1 is mapped as UDP.
    const uint8_t opcode = connectionType == 1 ? kOpMapTcp : kOpMapUdp;
    uint8_t request[12] = {0, opcode, 0, 0};
    // Big-endian, unlike the peer records: port 8080 goes out as 1F 90.
    plat::StoreBE16(request + 4, internalPort);
    plat::StoreBE16(request + 6, suggestedExternalPort);
    plat::StoreBE32(request + 8, static_cast<uint32_t>(lifetimeSeconds));
    uint8_t answer[kMapAnswerBytes];
    unsigned short port = 0;
    if (Exchange(s, request, sizeof(request), gateway, opcode, sizeof(answer), answer, nullptr)) {
        // The gateway may grant another port than the suggested one, so the caller must use this
        // result. It sits behind 8 header bytes and the 2-byte internal port.
        port = plat::LoadBE16(answer + 10);
    }
    Uninetwork::SocketClose(s);
    return port;
}

} // namespace nodaralib
