#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/SockAddrV4.h"

// Name resolution and facts about this machine's network set-up.
namespace plat {

// A dotted address is taken as it is; anything else is looked up (getaddrinfo,
// IPv4 only) and the first address is used. nullopt with the socket error set
// (WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_DATA) when the name does not resolve.
std::optional<SockAddrV4> ResolveHostV4(std::string_view host, std::uint16_t port = 0);

// This machine's host name; empty with the socket error set on failure.
std::string GetLocalHostName();

// The local address the system would use to reach remote (a UDP socket is
// connected to it, which sends nothing). nullopt with the socket error set.
std::optional<std::uint32_t> LocalAddressToward(const SockAddrV4& remote);

struct AdapterAddress {
    std::string name;          // interface name, e.g. "eth0"
    std::uint32_t address = 0; // host order
    std::uint32_t netmask = 0; // host order
};

// IPv4 addresses of the interfaces that are up and not loopback, in the
// system's order.
std::vector<AdapterAddress> GetAdapterAddresses();

// The default gateway (host order) from the kernel routing table, nullopt when
// there is none.
std::optional<std::uint32_t> GetDefaultGateway();
// Picks the default gateway out of the text of /proc/net/route; the route with
// the lowest metric wins. Separate so that it can be tested on given text.
std::optional<std::uint32_t> ParseDefaultGateway(std::string_view routeTable);

} // namespace plat
