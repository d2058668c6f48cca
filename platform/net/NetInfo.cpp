/*
 * Asks the system about names, addresses and routes and turns the answers into host-order IPv4
 * values. The lookups keep no state between calls. Name lookup, adapter listing and the
 * local-address probe report failure through the last socket error. Gateway lookup works in two
 * steps instead: the kernel's route table is read as text, then parsed line by line with the small
 * helpers in the unnamed namespace.
 */
#include "platform/net/NetInfo.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/Socket.h"
#include "platform/net/SocketError.h"

namespace plat {

std::optional<SockAddrV4> ResolveHostV4(std::string_view host, std::uint16_t port) {
    if (auto dotted = SockAddrV4::Parse(host, port)) {
        WsaSetLastError(0);
        return dotted;
    }
    const std::string name(host);
    // c_str() ends at the first NUL, so a name with one inside would be looked up by its first
    // part alone. Such names and empty ones are refused before the resolver sees them.
    if (name.empty() || name.find('\0') != std::string::npos) {
        WsaSetLastError(WSAHOST_NOT_FOUND);
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &result);
    if (rc != 0) {
        WsaSetLastError(WsaFromGaiError(rc));
        return std::nullopt;
    }
    std::optional<SockAddrV4> found;
    for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            SockAddrV4 address = SockAddrV4::FromSockaddr(*reinterpret_cast<const sockaddr_in*>(ai->ai_addr));
            // No service was passed to getaddrinfo, so the port is filled in here.
            address.port = port;
            found = address;
            break;
        }
    }
    ::freeaddrinfo(result);
    // The address was copied out, so freeing the list leaves it intact. A lookup that succeeds
    // without a usable IPv4 entry ends as WSANO_DATA.
    WsaSetLastError(found ? 0 : WSANO_DATA);
    return found;
}

std::string GetLocalHostName() {
    // Zero-filled and passed as one byte shorter, so the text stays terminated even if a long name
    // is cut.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof(buffer) - 1) != 0) {
        WsaSetLastErrorFromErrno();
        return {};
    }
    WsaSetLastError(0);
    return buffer;
}

// Connecting a datagram socket makes the system pick a route and with it a source address, which
// is then read back from the socket. The probe closes itself on every return.
std::optional<std::uint32_t> LocalAddressToward(const SockAddrV4& remote) {
    Socket probe = Socket::CreateUdp();
    if (!probe.IsValid()) {
        return std::nullopt;
    }
    SockAddrV4 target = remote;
    if (target.port == 0) {
        target.port = 9; // any port will do: a datagram connect sends nothing
    }
    if (!probe.Connect(target)) {
        return std::nullopt;
    }
    SockAddrV4 local;
    if (!probe.LocalAddress(local)) {
        return std::nullopt;
    }
    return local.address;
}

std::vector<AdapterAddress> GetAdapterAddresses() {
    std::vector<AdapterAddress> adapters;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        WsaSetLastErrorFromErrno();
        return adapters;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // The list has one entry per address, so an interface with two IPv4 addresses is reported
        // twice. An entry may also have no address at all.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) {
            continue;
        }
        AdapterAddress adapter;
        adapter.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        adapter.address =
            SockAddrV4::FromSockaddr(*reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)).address;
        if (entry->ifa_netmask != nullptr && entry->ifa_netmask->sa_family == AF_INET) {
            adapter.netmask =
                SockAddrV4::FromSockaddr(*reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)).address;
        }
        adapters.push_back(std::move(adapter));
    }
    ::freeifaddrs(list);
    // With the error cleared, an empty result means no matching adapter rather than a failed call.
    WsaSetLastError(0);
    return adapters;
}

namespace {

// Eight hex digits are the most that fit in 32 bits. The whole field must be consumed, so 12G4
// fails although from_chars reads the 12.
bool ParseHex32(std::string_view text, std::uint32_t& value) {
    if (text.empty() || text.size() > 8) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseDecimal(std::string_view text, std::uint32_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Splits a line of the routing table on blanks and tabs.
std::vector<std::string_view> Fields(std::string_view line) {
    // The views point into the caller's text and are valid only while it lives.
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
    return fields;
}

} // namespace

std::optional<std::uint32_t> ParseDefaultGateway(std::string_view routeTable) {
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the
    // addresses are the kernel's network-order words printed in hex as this
    // machine reads them.
    constexpr std::uint32_t kRouteUp = 0x1;
    constexpr std::uint32_t kRouteGateway = 0x2;
    std::optional<std::uint32_t> best;
    std::uint32_t bestMetric = 0;
    bool header = true;
    while (!routeTable.empty()) {
        const std::size_t end = routeTable.find('\n');
        const std::string_view line = routeTable.substr(0, end);
        // A last line without a newline is still handled; the rest then becomes empty and ends the
        // loop.
        routeTable = end == std::string_view::npos ? std::string_view() : routeTable.substr(end + 1);
        if (header) {
            header = false;
            continue;
        }
        const auto fields = Fields(line);
        if (fields.size() < 8) {
            continue;
        }
        std::uint32_t destination = 0, gateway = 0, flags = 0, metric = 0, mask = 0;
        if (!ParseHex32(fields[1], destination) || !ParseHex32(fields[2], gateway) ||
            !ParseHex32(fields[3], flags) || !ParseDecimal(fields[6], metric) ||
            !ParseHex32(fields[7], mask)) {
            continue;
        }
        // A default route matches every destination, so its destination and mask are both zero. It
        // must also be up and lead through a gateway.
        if (destination != 0 || mask != 0 || gateway == 0 ||
            (flags & (kRouteUp | kRouteGateway)) != (kRouteUp | kRouteGateway)) {
            continue;
        }
        // On equal metrics the earlier line stays.
        if (!best || metric < bestMetric) {
            best = ntohl(gateway);
            bestMetric = metric;
        }
    }
    return best;
}

// A table that cannot be opened and one without a default route both give nullopt; no socket error
// is set here.
std::optional<std::uint32_t> GetDefaultGateway() {
    std::ifstream file("/proc/net/route");
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseDefaultGateway(text.str());
}

} // namespace plat
