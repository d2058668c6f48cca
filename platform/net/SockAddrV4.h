#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <netinet/in.h>

namespace plat {

// An IPv4 address and port, both kept in host byte order (127.0.0.1 is 0x7F000001).
// Conversions to and from the network-order socket structures are explicit.
struct SockAddrV4 {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    static constexpr std::uint32_t kAny = 0x00000000u;
    static constexpr std::uint32_t kLoopback = 0x7F000001u;
    static constexpr std::uint32_t kBroadcast = 0xFFFFFFFFu;

    static constexpr SockAddrV4 Any(std::uint16_t port = 0) { return SockAddrV4{kAny, port}; }
    static constexpr SockAddrV4 Loopback(std::uint16_t port = 0) { return SockAddrV4{kLoopback, port}; }

    // Strict dotted form "a.b.c.d" (four decimal parts 0..255, nothing else);
    // nullopt for anything else, including host names.
    static std::optional<SockAddrV4> Parse(std::string_view dotted, std::uint16_t port = 0);

    static SockAddrV4 FromSockaddr(const sockaddr_in& sa);
    sockaddr_in ToSockaddr() const;

    // The address as the socket library stores it (in_addr.s_addr, network order).
    std::uint32_t AddressNetworkOrder() const;
    static SockAddrV4 FromNetworkOrder(std::uint32_t sAddr, std::uint16_t portNetworkOrder = 0);

    // "a.b.c.d"
    std::string AddressText() const;
    // "a.b.c.d:port"
    std::string ToString() const;

    friend constexpr auto operator<=>(const SockAddrV4&, const SockAddrV4&) = default;
};

// Formats a host-order IPv4 address as "a.b.c.d".
std::string FormatIPv4(std::uint32_t addressHostOrder);

} // namespace plat
