#pragma once

#include "nodara/types/IP4Address.h"

#include <compare>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>

namespace nodaralib {

// An IPv4 address and port. On the wire: 4 address bytes, most significant first, then the
// port LEAST significant byte first (not network order).
class IPEndPoint {
public:
    static constexpr int ByteLength = 6;

    constexpr IPEndPoint() = default;
    constexpr IPEndPoint(const IP4Address& address, uint16_t port) : address_(address), port_(port) {}
    IPEndPoint(const char* addressText, uint16_t port);
    constexpr IPEndPoint(uint32_t address, uint16_t port) : address_(address), port_(port) {}
    explicit IPEndPoint(const sockaddr_in& address);
    // "a.b.c.d:port" (or "hostname:port"); a null or empty text gives ANY.
    explicit IPEndPoint(const char* text);

    static const IPEndPoint _ANY;
    static const IPEndPoint& ANY;

    void Set(const IP4Address& address, uint16_t port);
    void Set(const char* addressText, uint16_t port);
    void Set(uint32_t address, uint16_t port);
    void SetAddress(uint32_t address);
    void SetAddress(const char* addressText);
    // Reads the 4-byte address form; a null buffer makes the whole end point ANY.
    void SetAddressFromBytes(const uint8_t* buffer, int offset);
    void SetPortA(uint16_t port) { port_ = port; }
    const IP4Address& GetAddress() const { return address_; }
    uint16_t GetPort() const { return port_; }

    void As_sockaddr_in(sockaddr_in* target) const;
    sockaddr_in get_sockaddr_in() const;
    explicit operator sockaddr_in() const { return get_sockaddr_in(); }
    void From_sockaddr_in(const sockaddr_in& address);
    IPEndPoint& operator=(const sockaddr_in& address);

    void ToByteArray(uint8_t* buffer, int offset) const;
    // A null buffer reads as ANY.
    static IPEndPoint ParseFromBytes(const uint8_t* buffer, int offset);
    static std::unique_ptr<IPEndPoint> new_ParseFromBytes(const uint8_t* buffer, int offset);

    std::string ToString() const;

    bool Equals(const IPEndPoint* other) const;
    friend constexpr bool operator==(const IPEndPoint&, const IPEndPoint&) = default;
    // Address first, then port.
    friend constexpr auto operator<=>(const IPEndPoint&, const IPEndPoint&) = default;

private:
    IP4Address address_;
    uint16_t port_ = 0;
};

} // namespace nodaralib
