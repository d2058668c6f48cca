/*
 * Joins an IPv4 address with a 16-bit port and converts the pair between text, sockaddr_in and a
 * six-byte record. The address half of the text and byte conversions is left to IP4Address, so
 * text given here can also lead to a DNS lookup and its exception. Construction and assignment
 * from a sockaddr_in both run through From_sockaddr_in.
 */
#include "nodara/types/IPEndPoint.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/net/SockAddrV4.h"

#include <cstdlib>
#include <cstring>

namespace nodaralib {

const IPEndPoint IPEndPoint::_ANY;
const IPEndPoint& IPEndPoint::ANY = IPEndPoint::_ANY;

namespace {

// The port after the colon, read like atoi; out-of-range values wrap as a 16-bit port would.
uint16_t ReadPort(const char* text) {
    // Text without digits gives 0 and anything after the digits is ignored. 65616 becomes 80,
    // since 65616 - 65536 = 80.
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<uint16_t>(value);
}

} // namespace

IPEndPoint::IPEndPoint(const char* addressText, uint16_t port) : address_(addressText), port_(port) {}

IPEndPoint::IPEndPoint(const sockaddr_in& address) {
    From_sockaddr_in(address);
}

IPEndPoint::IPEndPoint(const char* text) {
    // The member defaults already equal ANY, so there is nothing to set.
    if (text == nullptr || *text == '\0') {
        return;
    }
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) {
        // No port given: the whole text is the address.
        address_.Parse(text);
        return;
    }
    // Copied because a host name must end where the colon stood. For ":80" the copy is empty but
    // not null, so Parse sends it to DNS.
    const std::string addressText(text, colon);
    address_.Parse(addressText.c_str());
    port_ = ReadPort(colon + 1);
}

void IPEndPoint::Set(const IP4Address& address, uint16_t port) {
    address_ = address;
    port_ = port;
}

void IPEndPoint::Set(const char* addressText, uint16_t port) {
    // Parsed first: if the lookup throws, address and port both keep their old values.
    address_.Parse(addressText);
    port_ = port;
}

void IPEndPoint::Set(uint32_t address, uint16_t port) {
    address_.Set(address);
    port_ = port;
}

void IPEndPoint::SetAddress(uint32_t address) {
    address_.Set(address);
}

void IPEndPoint::SetAddress(const char* addressText) {
    address_.Parse(addressText);
}

void IPEndPoint::SetAddressFromBytes(const uint8_t* buffer, int offset) {
    if (buffer == nullptr) {
        *this = ANY;
        return;
    }
    // Unlike the null case above, this leaves the port as it was.
    address_ = IP4Address::ParseFromBytes(buffer, offset);
}

void IPEndPoint::As_sockaddr_in(sockaddr_in* target) const {
    address_.As_sockaddr_in(target, port_);
}

sockaddr_in IPEndPoint::get_sockaddr_in() const {
    sockaddr_in result{};
    As_sockaddr_in(&result);
    return result;
}

void IPEndPoint::From_sockaddr_in(const sockaddr_in& address) {
    const plat::SockAddrV4 parts = plat::SockAddrV4::FromSockaddr(address);
    address_.Set(parts.address);
    port_ = parts.port;
}

IPEndPoint& IPEndPoint::operator=(const sockaddr_in& address) {
    From_sockaddr_in(address);
    return *this;
}

void IPEndPoint::ToByteArray(uint8_t* buffer, int offset) const {
    address_.ToByteArray(buffer, offset);
    plat::StoreU16(buffer + offset + 4, port_);
}

IPEndPoint IPEndPoint::ParseFromBytes(const uint8_t* buffer, int offset) {
    if (buffer == nullptr) {
        return ANY;
    }
    // Reads ByteLength bytes from offset on; the caller must know that they are there.
    return IPEndPoint(IP4Address::ParseFromBytes(buffer, offset), plat::LoadU16(buffer + offset + 4));
}

std::unique_ptr<IPEndPoint> IPEndPoint::new_ParseFromBytes(const uint8_t* buffer, int offset) {
    return std::make_unique<IPEndPoint>(ParseFromBytes(buffer, offset));
}

std::string IPEndPoint::ToString() const {
    return address_.ToString() + ":" + std::to_string(port_);
}

bool IPEndPoint::Equals(const IPEndPoint* other) const {
    return other != nullptr && *this == *other;
}

} // namespace nodaralib
