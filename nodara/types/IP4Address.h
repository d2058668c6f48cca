#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>

struct in_addr;
struct sockaddr_in;

namespace nodaralib {

// An IPv4 address kept as a host-order number: 1.2.3.4 is 0x01020304.
class IP4Address {
public:
    constexpr IP4Address() = default;
    constexpr explicit IP4Address(uint32_t hostOrderValue) : value_(hostOrderValue) {}
    // Dotted text, or a host name resolved by DNS (nodara_exception 2000 when it cannot be).
    // A null text gives 0.0.0.0.
    explicit IP4Address(const char* text);

    static const IP4Address _ANY;
    static const IP4Address& ANY;

    uint32_t Get() const { return value_; }
    void Set(uint32_t hostOrderValue) { value_ = hostOrderValue; }
    // Takes the structure's four bytes as the value as they lie, without byte-order conversion.
    void Set(const in_addr& address);
    IP4Address& operator=(uint32_t hostOrderValue) {
        value_ = hostOrderValue;
        return *this;
    }

    void Parse(const char* text);
    static std::unique_ptr<IP4Address> new_Parse(const char* text);

    // True for four numbers read as "%d.%d.%d.%d", each at most 255 taken as unsigned (so
    // negatives are refused); text after the fourth number is ignored.
    static bool IsIP4AddressFormat(const char* text);

    // The 4-byte form, most significant byte first. A null buffer reads as 0.0.0.0.
    static IP4Address ParseFromBytes(const uint8_t* buffer, int offset);
    static std::unique_ptr<IP4Address> new_ParseFromBytes(const uint8_t* buffer, int offset);
    void ToByteArray(uint8_t* buffer, int offset) const;

    std::string ToString() const;

    void As_sockaddr_in(sockaddr_in* target, uint16_t port) const;

    friend constexpr bool operator==(const IP4Address&, const IP4Address&) = default;
    friend constexpr auto operator<=>(const IP4Address&, const IP4Address&) = default;

private:
    uint32_t value_ = 0;
};

} // namespace nodaralib
