/*
 * Finds gateways by SSDP over UDP and turns their answers into devices. new_Search sends the
 * requested targets from up to two sockets, one for broadcast and the default gateway, the other
 * for the multicast group. It then listens until a deadline, and ReadAnswer picks the location out
 * of each datagram that passes the sender tests. Descriptions are downloaded only after listening
 * ends, so a slow one does not eat into the listening time. The overload without a destination
 * turns exceptions into a log entry and null.
 */
#include "nodara/upnp/UPnP.h"

#include "nodara/base/Logger.h"
#include "nodara/base/TimeFunctions.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/net/HttpUrl.h"
#include "nodara/net/Uninetwork.h"
#include "platform/text/AsciiCase.h"
#include "platform/time/Tick.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <utility>

namespace nodaralib {

namespace {

constexpr uint16_t kSsdpPort = 1900;
constexpr uint32_t kSsdpGroup = 0xEFFFFFFA; // 239.255.255.250
constexpr int kTtl = 16;
constexpr uint64_t kRepeatPauseMs = 8;
constexpr int kMinListenMs = 100;
constexpr int kListenSliceMs = 100;
constexpr size_t kDatagramBytes = 8192;

// Closes the discovery sockets on every way out.
struct SearchSockets {
    SOCKET a = INVALID_SOCKET;
    SOCKET b = INVALID_SOCKET;
    ~SearchSockets() {
        CloseA();
        if (b != INVALID_SOCKET) {
            Uninetwork::SocketClose(b);
        }
    }
    // Resetting the handle keeps the destructor from closing it a second time and marks the socket
    // as absent for the later steps of new_Search.
    void CloseA() {
        if (a != INVALID_SOCKET) {
            Uninetwork::SocketClose(a);
            a = INVALID_SOCKET;
        }
    }
};

// Sends the text twice with a short pause, since UDP may drop a datagram without notice. True when
// the system took at least one copy, which says nothing about its arrival.
bool SendTwice(SOCKET s, const std::string& text, uint32_t address) {
    sockaddr_in to{};
    IP4Address(address).As_sockaddr_in(&to, kSsdpPort);
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        if (i > 0) {
            SleepMs(kRepeatPauseMs);
        }
        // The call stands left of || so that the second copy goes out even when the first
        // succeeded.
        any = ::sendto(s, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                       sizeof(to)) >= 0 ||
              any;
    }
    return any;
}

// The line without blanks, tabs, carriage returns and line feeds.
std::string Squeeze(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && plat::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Splits at the first colon only, so later ones stay in the value: "ST:upnp:rootdevice" gives
// "upnp:rootdevice". A line without a colon gives an empty text.
std::string AfterColon(const std::string& line) {
    const size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(colon + 1);
}

} // namespace

// The HOST line repeats kSsdpGroup and kSsdpPort as text, so they must change together. MX lets a
// device delay its answer by up to one second, and the empty line ends the request.
std::string UPnP::getSearchString(const std::string& target) {
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: " + target +
           "\r\n\r\n";
}

// Walks the datagram line by line and stops as soon as both a location and a requested target have
// been seen, in either order. Before that point, a location already accepted or a target that was
// not asked for rejects the whole answer.
std::optional<std::string> UPnP::ReadAnswer(std::string_view datagram, const std::vector<std::string>& targets,
                                            const std::vector<std::string>& accepted) {
    std::optional<std::string> location;
    bool targetMatched = false;
    while (!datagram.empty()) {
        const size_t end = datagram.find('\n');
        const std::string line = Squeeze(datagram.substr(0, end));
        datagram = end == std::string_view::npos ? std::string_view() : datagram.substr(end + 1);
        if (StartsWithNoCase(line, "location")) {
            location = AfterColon(line);
            if (std::find(accepted.begin(), accepted.end(), *location) != accepted.end()) {
                return std::nullopt;
            }
        } else if (StartsWithNoCase(line, "st")) {
            const std::string target = AfterColon(line);
            const bool requested = std::any_of(targets.begin(), targets.end(), [&](const std::string& t) {
                return plat::EqualsNoCase(t, target);
            });
            if (!requested) {
                return std::nullopt;
            }
            targetMatched = true;
        }
        if (location && targetMatched) {
            return location;
        }
    }
    return std::nullopt;
}

std::unique_ptr<UPnPDeviceList> UPnP::new_Search(const IP4Address& localAddress,
                                                 const std::vector<std::string>& targets, int waitMs) {
    try {
        return new_Search(localAddress, nullptr, targets, waitMs);
    } catch (const std::exception& e) {
        Logger::WriteLogEntry("UPnP", e.what());
        return nullptr;
    }
}

std::unique_ptr<UPnPDeviceList> UPnP::new_Search(const IP4Address& localAddress, const IP4Address* firstDestination,
                                                 const std::vector<std::string>& targets, int waitMs) {
    Uninetwork::InitNetwork();
    SearchSockets sockets;
    sockets.a = Uninetwork::createUDPSocket();
    sockets.b = Uninetwork::createUDPSocket();
    if (sockets.a == INVALID_SOCKET || sockets.b == INVALID_SOCKET) {
        throw nodara_exception(nodara_exception::UpnpSearchSocket);
    }
    const IP4Address gateway = Uninetwork::getDefaultGateway();
    const uint32_t first = firstDestination != nullptr ? firstDestination->Get() : 0xFFFFFFFFu;

    const int on = 1;
    if (::setsockopt(sockets.a, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
        throw nodara_exception(nodara_exception::UpnpSearchBroadcast);
    }
    Uninetwork::setSockTTL(sockets.a, kTtl);
    sockaddr_in local{};
    localAddress.As_sockaddr_in(&local, 0);
    // A failed bind only drops the first socket; the search goes on with the multicast one.
    if (!Uninetwork::bindSocket(sockets.a, local)) {
        sockets.CloseA();
    }

    bool anySent = false;
    if (sockets.a != INVALID_SOCKET) {
        for (const std::string& target : targets) {
            // SendTwice stands first so that a success for one target does not skip the rest.
            anySent = SendTwice(sockets.a, getSearchString(target), first) || anySent;
        }
        if (gateway != IP4Address::ANY) {
            for (const std::string& target : targets) {
                SleepMs(kRepeatPauseMs);
                anySent = SendTwice(sockets.a, getSearchString(target), gateway.Get()) || anySent;
            }
        }
    }

    const unsigned char loop = 1;
    const unsigned char ttl = kTtl;
    in_addr interface{};
    interface.s_addr = htonl(localAddress.Get());
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = htonl(kSsdpGroup);
    membership.imr_interface = interface;
    ::setsockopt(sockets.b, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop));
    ::setsockopt(sockets.b, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl));
    ::setsockopt(sockets.b, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof(interface));
    ::setsockopt(sockets.b, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership));
    for (const std::string& target : targets) {
        anySent = SendTwice(sockets.b, getSearchString(target), kSsdpGroup) || anySent;
    }
    // One datagram taken by the system is enough to go on. An empty target list sends nothing and
    // ends here too.
    if (!anySent) {
        throw nodara_exception(nodara_exception::UpnpSearchWait, errno);
    }

    std::set<std::pair<uint32_t, uint16_t>> senders;
    std::vector<std::string> accepted;
    char buffer[kDatagramBytes];
    // A waitMs of 0 or below still gives 100 ms of listening.
    const uint64_t end = plat::MonotonicMs() + static_cast<uint64_t>(std::max(waitMs, kMinListenMs));
    for (uint64_t now = plat::MonotonicMs(); now < end; now = plat::MonotonicMs()) {
        pollfd fds[2] = {{sockets.a, POLLIN, 0}, {sockets.b, POLLIN, 0}};
        // The wait is cut to the time left: with 30 ms to go, poll gets 30 instead of 100.
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<uint64_t>(kListenSliceMs, end - now)));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw nodara_exception(nodara_exception::UpnpSearchWait, errno);
        }
        for (const pollfd& fd : fds) {
            if (fd.fd == INVALID_SOCKET || (fd.revents & POLLIN) == 0) {
                continue;
            }
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            // MSG_DONTWAIT matters because readiness from poll is no promise: the kernel may still
            // discard the datagram, and a blocking read would then overrun the deadline.
            const ssize_t n = ::recvfrom(fd.fd, buffer, sizeof(buffer), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) {
                continue;
            }
            const uint32_t address = ntohl(from.sin_addr.s_addr);
            // Only the first datagram of an address and port pair is read, which drops repeats
            // such as those provoked by the doubled sends.
            if (!senders.insert({address, ntohs(from.sin_port)}).second) {
                continue;
            }
            // With a known default gateway, answers from other hosts are ignored; without one, any
            // host may answer.
            if (gateway != IP4Address::ANY && address != gateway.Get()) {
                continue;
            }
            const std::optional<std::string> location =
                ReadAnswer(std::string_view(buffer, static_cast<size_t>(n)), targets, accepted);
            // A location is followed only on the host that announced it, so an answer cannot
            // send the library to fetch from (or later post to) a third machine.
            if (location && detail::ParseHttpUrl(*location).host == IP4Address(address).ToString()) {
                accepted.push_back(*location);
            }
        }
    }

    // Null means that no location was accepted. The list returned below can still be empty, when
    // none of the locations yielded a device.
    if (accepted.empty()) {
        return nullptr;
    }
    auto devices = std::make_unique<UPnPDeviceList>();
    for (const std::string& location : accepted) {
        try {
            auto device = std::make_unique<UPnPDevice>(location);
            // An empty urlBase is how UPnPDevice::Init shows that the download gave nothing.
            if (!device->urlBase.empty()) {
                devices->push_back(std::move(device));
            }
        } catch (const std::exception&) {
            // A device whose description cannot be fetched is left out.
        }
    }
    return devices;
}

} // namespace nodaralib
