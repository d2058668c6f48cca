/*
 * Converts IPv4 addresses between text, the network-order socket structures and the host-order
 * value kept in SockAddrV4. Byte swapping happens in the conversion functions, so parsing and
 * formatting can work on plain numbers with the first octet in the top byte.
 */
#include "platform/net/SockAddrV4.h"

#include <arpa/inet.h>

namespace plat {

std::optional<SockAddrV4> SockAddrV4::Parse(std::string_view dotted, std::uint16_t port) {
    // Exactly four decimal octets without leading zeros; shorter and octal forms are
    // left to the name resolver, which reads them the classic way.
    std::uint32_t value = 0;
    int octets = 0;
    std::size_t i = 0;
    while (octets < 4) {
        if (i >= dotted.size()) {
            return std::nullopt;
        }
        const std::size_t start = i;
        unsigned octet = 0;
        // Up to four digits are read, one more than allowed, so that an overlong part is noticed
        // below while octet stays at 9999 or less and cannot overflow.
        while (i < dotted.size() && dotted[i] >= '0' && dotted[i] <= '9' && i - start < 4) {
            octet = octet * 10 + static_cast<unsigned>(dotted[i] - '0');
            ++i;
        }
        const std::size_t digits = i - start;
        // A lone 0 is accepted, but 01 is not.
        if (digits == 0 || digits > 3 || octet > 255 || (digits > 1 && dotted[start] == '0')) {
            return std::nullopt;
        }
        value = (value << 8) | octet;
        ++octets;
        if (octets < 4) {
            if (i >= dotted.size() || dotted[i] != '.') {
                return std::nullopt;
            }
            ++i;
        }
    }
    // Anything after the fourth octet, such as a port or a blank, makes the text invalid.
    if (i != dotted.size()) {
        return std::nullopt;
    }
    return SockAddrV4{value, port};
}

SockAddrV4 SockAddrV4::FromSockaddr(const sockaddr_in& sa) {
    return SockAddrV4{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

sockaddr_in SockAddrV4::ToSockaddr() const {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

std::uint32_t SockAddrV4::AddressNetworkOrder() const {
    return htonl(address);
}

SockAddrV4 SockAddrV4::FromNetworkOrder(std::uint32_t sAddr, std::uint16_t portNetworkOrder) {
    return SockAddrV4{ntohl(sAddr), ntohs(portNetworkOrder)};
}

std::string SockAddrV4::AddressText() const {
    return FormatIPv4(address);
}

std::string SockAddrV4::ToString() const {
    return FormatIPv4(address) + ":" + std::to_string(port);
}

std::string FormatIPv4(std::uint32_t addressHostOrder) {
    std::string text;
    // Takes the top byte first, so 0x7F000001 gives 127.0.0.1.
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string((addressHostOrder >> shift) & 0xFFu);
        if (shift > 0) {
            text += '.';
        }
    }
    return text;
}

} // namespace plat
