/*
 * Classifies the NAT in front of a UDP socket and collects the public end points that a STUN
 * server reports. Query runs its tests one after another through new_DoTransaction, and each
 * result decides which test comes next. PortQuery uses one such transaction to learn the server's
 * second address, then asks the remaining address and port pairs in parallel. Answers are tied to
 * requests by transaction ID, since a server may reply from an address other than the one asked.
 */
#include "nodara/stun/STUN.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/net/DnsHelper.h"
#include "nodara/net/NetworkHelper.h"
#include "nodara/types/Guid.h"
#include "platform/time/Tick.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sys/socket.h>

namespace nodaralib {

namespace {

// Longer than the resend interval, so even the shortest transaction has time for a repeat: with no
// answer, the request goes out at 0 and again at about 200 ms.
constexpr int kMinTransactionMs = 250;
constexpr int kResendMs = 200;
constexpr int kPortQueryPollMs = 30;
constexpr int kPortQueryResendMs = 600;
// A longer datagram is cut to this size by recvfrom, and its length field then no longer matches,
// so the parser rejects it.
constexpr size_t kDatagramBytes = 2048;

bool SendTo(SOCKET socket, const std::vector<uint8_t>& bytes, const IPEndPoint& destination) {
    const sockaddr_in to = destination.get_sockaddr_in();
    return ::sendto(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                    sizeof(to)) >= 0;
}

void LogSocketError() {
    std::clog << "Socket error: " << errno << std::endl;
}

// Removes a port that only repeats the one before it.
void AddMappedPort(StunResponse& response, const StunMessage& answer) {
    if (!answer.mappedAddress) {
        return;
    }
    const uint16_t port = answer.mappedAddress->port;
    // Only neighbours are compared: the ports 4000, 4000, 4001, 4000 are kept as 4000, 4001, 4000.
    if (response.mappedPorts.empty() || response.mappedPorts.back() != port) {
        response.mappedPorts.push_back(port);
    }
}

IPEndPoint Mapped(const StunMessage& answer) {
    return answer.mappedAddress ? answer.mappedAddress->ToEndPoint() : IPEndPoint();
}

std::optional<StunMessage> ReceiveOne(SOCKET socket, uint8_t* buffer) {
    // MSG_DONTWAIT matters because poll can report a datagram that the kernel then drops, for
    // instance for a bad checksum; a blocking read would hang past the deadline.
    const ssize_t n = ::recvfrom(socket, buffer, kDatagramBytes, MSG_DONTWAIT, nullptr, nullptr);
    if (n < 0) {
        return std::nullopt;
    }
    return ParseStunMessage(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
}

} // namespace

std::string STUN::NATTypeName(NAT_Type type) {
    switch (type) {
    case UdpBlocked:
        return "UDP BLOCKED";
    case SymmetricUdpFirewall:
        return "SYMMETRIC UDP FIREWAL";
    case Symmetric:
        return "SYMMETRIC";
    case PortRestrictedCone:
        return "PORT RESTRICTED CONE";
    case RestrictedCone:
        return "RESTRICTED CONE";
    case FullCone:
        return "FULL CONE";
    case OpenInternet:
        return "OPEN INTERNET";
    default:
        return "UNKNOWN";
    }
}

StunMessage STUN::CreateRequest(bool changePort, bool changeIp, const uint8_t* transactionId) {
    StunMessage request;
    request.type = StunMessage::BindingRequest;
    if (transactionId != nullptr) {
        std::memcpy(request.transactionId.data(), transactionId, request.transactionId.size());
    } else {
        // A fresh ID for each request keeps a late answer to one test from being taken as the
        // answer to the next.
        const Guid id = Guid::NewGuid();
        std::memcpy(request.transactionId.data(), id.ToByteArray(), request.transactionId.size());
    }
    // Both changes give 2 | 4 = 6, the port alone gives 2. With neither, the attribute stays unset
    // and is not sent.
    const uint32_t change = (changePort ? ChangePortFlag : 0) | (changeIp ? ChangeIpFlag : 0);
    if (change != 0) {
        request.changeRequest = change;
    }
    return request;
}

// Sends the request, repeats the same bytes after each silent 200 ms and collects answers until
// the deadline. A match does not end the loop, so a transaction normally takes its whole wait;
// this also drains repeated answers from the socket before the next test.
std::unique_ptr<StunMessage> STUN::new_DoTransaction(const StunMessage& request, SOCKET socket,
                                                     const IPEndPoint& destination, int waitMs) {
    waitMs = std::max(waitMs, kMinTransactionMs);
    const std::vector<uint8_t> bytes = SerializeStunMessage(request);
    if (!SendTo(socket, bytes, destination)) {
        LogSocketError();
        return nullptr;
    }
    std::unique_ptr<StunMessage> answer;
    uint8_t buffer[kDatagramBytes];
    const uint64_t end = plat::MonotonicMs() + static_cast<uint64_t>(waitMs);
    for (uint64_t now = plat::MonotonicMs(); now < end; now = plat::MonotonicMs()) {
        pollfd readable{socket, POLLIN, 0};
        // Capped by the time left, so that poll does not run past the deadline: a 250 ms wait is
        // polled as 200 and then 50.
        const int ready = ::poll(&readable, 1, static_cast<int>(std::min<uint64_t>(kResendMs, end - now)));
        if (ready < 0) {
            // A signal is not a failure; the loop recomputes the remaining time and polls again.
            if (errno == EINTR) {
                continue;
            }
            LogSocketError();
            break;
        }
        if (ready == 0) {
            // Nothing is resent once the deadline has passed. A failed resend ends the wait, but
            // an answer already received is still returned.
            if (plat::MonotonicMs() < end && !SendTo(socket, bytes, destination)) {
                break;
            }
            continue;
        }
        // Only a Binding Response to this very request counts: anyone can send a datagram, and
        // the answer decides the NAT type and the public end point.
        std::optional<StunMessage> decoded = ReceiveOne(socket, buffer);
        if (decoded && decoded->type == StunMessage::BindingResponse &&
            decoded->transactionId == request.transactionId) {
            answer = std::make_unique<StunMessage>(std::move(*decoded));
        }
    }
    return answer;
}

StunResponse STUN::Query(SOCKET socket, const char* host, unsigned short serverPort, unsigned short waitMs) {
    return Query(socket, DnsHelper::GetFirstHostAddress(host), serverPort, waitMs);
}

// Runs between one and four transactions, each taking about its full wait: with waitMs 1000, a
// full cone is known after roughly 2 s and a port restricted cone after roughly 4 s. Unusable
// arguments return the default response, whose type is Unknown, without sending.
StunResponse STUN::Query(SOCKET socket, const IP4Address& server, unsigned short serverPort, unsigned short waitMs) {
    StunResponse response;
    if (socket == -1 || socket == 0 || serverPort == 0 || server == IP4Address::ANY) {
        return response;
    }
    const IPEndPoint serverEnd(server, serverPort);

    const auto testI = new_DoTransaction(CreateRequest(false, false, nullptr), socket, serverEnd, waitMs);
    if (!testI) {
        // A first request that could not be sent also ends up here, since new_DoTransaction
        // returns null for both cases.
        response.natType = UdpBlocked;
        response.publicEndPoint = IPEndPoint::ANY;
        return response;
    }
    AddMappedPort(response, *testI);

    IPEndPoint local = NetworkHelper::getSocketBindingPoint(socket);
    // A socket bound to the wildcard address reports no usable local address. The one that routing
    // would pick is filled in and the port kept; otherwise the comparison below would find a NAT
    // on every such socket.
    if (local.GetAddress() == IP4Address::ANY) {
        local = IPEndPoint(NetworkHelper::getBindAddressForRemoteAddress(server), local.GetPort());
    }
    const bool behindNat = Mapped(*testI) != local;

    // Test II asks for an answer from the server's other address and other port. Getting one shows
    // that packets from a host never contacted pass through.
    const auto testII = new_DoTransaction(CreateRequest(true, true, nullptr), socket, serverEnd, waitMs);
    if (!behindNat) {
        if (testII) {
            response.natType = OpenInternet;
            response.publicEndPoint = Mapped(*testII);
            AddMappedPort(response, *testII);
        } else {
            response.natType = SymmetricUdpFirewall;
            response.publicEndPoint = Mapped(*testI);
        }
        return response;
    }
    if (testII) {
        response.natType = FullCone;
        response.publicEndPoint = Mapped(*testII);
        AddMappedPort(response, *testII);
        return response;
    }

    // The first request is repeated towards the server's second address, from the same socket, to
    // see whether the mapping depends on the destination.
    const IPEndPoint changed = testI->changedAddress ? testI->changedAddress->ToEndPoint() : IPEndPoint();
    const auto testI2 = new_DoTransaction(CreateRequest(false, false, nullptr), socket, changed, waitMs);
    if (!testI2) {
        // Without this answer a symmetric NAT cannot be told from a restricted cone, so the query
        // fails instead of guessing.
        throw nodara_exception(nodara_exception::StunNoResponse, "I-II");
    }
    AddMappedPort(response, *testI2);
    // A cone NAT keeps one mapping for all destinations. Port 4000 seen by the first address and
    // 4001 by the second therefore means symmetric.
    if (Mapped(*testI2) != Mapped(*testI)) {
        response.natType = Symmetric;
        response.publicEndPoint = Mapped(*testI2);
        return response;
    }

    // Test III changes only the port. An answer means the NAT filters by address alone; silence
    // means it filters by port as well.
    const auto testIII = new_DoTransaction(CreateRequest(true, false, nullptr), socket, serverEnd, waitMs);
    if (testIII) {
        response.natType = RestrictedCone;
        response.publicEndPoint = Mapped(*testIII);
        AddMappedPort(response, *testIII);
    } else {
        response.natType = PortRestrictedCone;
        response.publicEndPoint = Mapped(*testI2);
    }
    return response;
}

// The first phase gets two thirds of waitMs, though never under 250 ms, and the second has up to
// waitMs of its own: 900 gives 600 + 900 ms at most, roughly. Entries are added to the map or
// overwritten, and existing ones are not cleared.
int STUN::PortQuery(std::map<std::string, IPEndPoint>* mapped, SOCKET socket, const IPEndPoint& server, int waitMs) {
    const auto r0 = new_DoTransaction(CreateRequest(false, false, nullptr), socket, server, waitMs * 2 / 3);
    if (!r0) {
        return -1;
    }
    (*mapped)[server.ToString()] = Mapped(*r0);
    if (!r0->changedAddress) {
        return 0;
    }
    const IP4Address a1 = server.GetAddress();
    const uint16_t p1 = server.GetPort();
    const IP4Address a2(r0->changedAddress->address);
    const uint16_t p2 = r0->changedAddress->port;

    struct Pending {
        IPEndPoint destination;
        StunMessage request;
        std::vector<uint8_t> bytes;
    };
    std::vector<Pending> pending;
    // The pair (a1, p1) has already answered, which leaves these three.
    for (const IPEndPoint& destination : {IPEndPoint(a2, p1), IPEndPoint(a2, p2), IPEndPoint(a1, p2)}) {
        // Each request has its own ID, so answers can be attributed in whatever order they arrive.
        // A failed send is not reported; the resend below covers it.
        Pending entry{destination, CreateRequest(false, false, nullptr), {}};
        entry.bytes = SerializeStunMessage(entry.request);
        SendTo(socket, entry.bytes, destination);
        pending.push_back(std::move(entry));
    }

    uint8_t buffer[kDatagramBytes];
    const uint64_t start = plat::MonotonicMs();
    uint64_t lastSend = start;
    // Ends early once every destination has answered. A negative waitMs is raised to 0 because the
    // cast would turn it into a huge limit.
    while (!pending.empty() && plat::MonotonicMs() - start < static_cast<uint64_t>(std::max(waitMs, 0))) {
        pollfd readable{socket, POLLIN, 0};
        if (::poll(&readable, 1, kPortQueryPollMs) > 0) {
            if (const std::optional<StunMessage> answer = ReceiveOne(socket, buffer)) {
                const auto match = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) {
                    return p.request.transactionId == answer->transactionId;
                });
                if (match != pending.end()) {
                    (*mapped)[match->destination.ToString()] = Mapped(*answer);
                    // An erased entry is not resent, and a second answer to it no longer finds a
                    // match.
                    pending.erase(match);
                }
            }
        } else if (plat::MonotonicMs() - lastSend > kPortQueryResendMs) {
            // Reached only when a poll brings no datagram, and more than 600 ms after the last
            // send. Only the unanswered requests are repeated.
            for (const Pending& p : pending) {
                SendTo(socket, p.bytes, p.destination);
            }
            lastSend = plat::MonotonicMs();
        }
    }
    // Destinations that stayed silent simply have no entry in the map.
    return 0;
}

int STUN::PortQueryUniquePorts(std::set<uint16_t>* ports, SOCKET socket, const IPEndPoint& server, int waitMs) {
    std::map<std::string, IPEndPoint> mapped;
    if (PortQuery(&mapped, socket, server, waitMs) != 0) {
        return -1;
    }
    // The set merges equal ports: four end points sharing one port add one value, four different
    // ports add four.
    for (const auto& [text, endPoint] : mapped) {
        ports->insert(endPoint.GetPort());
    }
    return 0;
}

} // namespace nodaralib
