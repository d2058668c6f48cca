/*
 * Converts IPv4 addresses between text, four wire bytes and the host-order number the class keeps.
 * Text is first scanned as a dotted address, and when that fails it is taken as a host name, so
 * parsing can end in a DNS lookup. IsIP4AddressFormat runs the same scan without the lookup. The
 * byte forms are built by shifts and so do not depend on the machine's byte order.
 */
#include "nodara/types/IP4Address.h"

#include "nodara/net/DnsHelper.h"
#include "platform/net/SockAddrV4.h"

#include <cctype>
#include <cstring>
#include <netinet/in.h>

namespace nodaralib {

// The constexpr constructor makes this constant-initialized, so the initializers of other static
// objects can already use ANY.
const IP4Address IP4Address::_ANY;
const IP4Address& IP4Address::ANY = IP4Address::_ANY;

namespace {

// Reads one "%d" as scanf does: leading white space, an optional sign, at least one digit.
// Out-of-range numbers saturate, which the range check refuses anyway.
bool ScanDecimal(const char*& p, int64_t& value) {
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    int64_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Accumulation stops once n reaches 2^32, which keeps n far below the int64_t limit while
        // the loop still consumes the remaining digits: 99999999999999 ends as 9999999999.
        if (n < 0x100000000LL) {
            n = n * 10 + (*p - '0');
        }
        ++p;
    }
    value = negative ? -n : n;
    return true;
}

// The four numbers of a dotted address, when the text starts with one.
bool ScanDotted(const char* text, uint8_t (&octets)[4]) {
    if (text == nullptr) {
        return false;
    }
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            // The dot has to touch the number before it, yet ScanDecimal skips white space after
            // it: "1. 2.3.4" passes and "1 .2.3.4" does not.
            if (*p != '.') {
                return false;
            }
            ++p;
        }
        int64_t n = 0;
        if (!ScanDecimal(p, n)) {
            return false;
        }
        // Taken as unsigned: a negative number is far above 255.
        if (n < 0 || n > 255) {
            return false;
        }
        octets[i] = static_cast<uint8_t>(n);
    }
    return true;
}

} // namespace

IP4Address::IP4Address(const char* text) {
    Parse(text);
}

void IP4Address::Set(const in_addr& address) {
    std::memcpy(&value_, &address.s_addr, sizeof(value_));
}

void IP4Address::Parse(const char* text) {
    if (text == nullptr) {
        value_ = 0;
        return;
    }
    uint8_t octets[4] = {};
    if (ScanDotted(text, octets)) {
        value_ = (uint32_t{octets[0]} << 24) | (uint32_t{octets[1]} << 16) | (uint32_t{octets[2]} << 8) |
                 uint32_t{octets[3]};
        return;
    }
    // Assigned only after the lookup returns, so an exception leaves the old value in place.
    value_ = DnsHelper::GetFirstHostAddress(text).Get();
}

std::unique_ptr<IP4Address> IP4Address::new_Parse(const char* text) {
    return std::make_unique<IP4Address>(text);
}

bool IP4Address::IsIP4AddressFormat(const char* text) {
    uint8_t octets[4] = {};
    return ScanDotted(text, octets);
}

IP4Address IP4Address::ParseFromBytes(const uint8_t* buffer, int offset) {
    if (buffer == nullptr) {
        return IP4Address();
    }
    // No length comes in, so the caller has to guarantee four readable bytes at offset.
    const uint8_t* p = buffer + offset;
    return IP4Address((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                      uint32_t{p[3]});
}

std::unique_ptr<IP4Address> IP4Address::new_ParseFromBytes(const uint8_t* buffer, int offset) {
    return std::make_unique<IP4Address>(ParseFromBytes(buffer, offset));
}

void IP4Address::ToByteArray(uint8_t* buffer, int offset) const {
    uint8_t* p = buffer + offset;
    p[0] = static_cast<uint8_t>(value_ >> 24);
    p[1] = static_cast<uint8_t>(value_ >> 16);
    p[2] = static_cast<uint8_t>(value_ >> 8);
    p[3] = static_cast<uint8_t>(value_);
}

std::string IP4Address::ToString() const {
    return plat::FormatIPv4(value_);
}

void IP4Address::As_sockaddr_in(sockaddr_in* target, uint16_t port) const {
    *target = plat::SockAddrV4{value_, port}.ToSockaddr();
}

} // namespace nodaralib
