#pragma once

#include "nodara/types/IPEndPoint.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nodaralib {

// An address attribute value: a pad byte, the family (1 = IPv4), the port and the address.
struct StunAddress {
    uint8_t pad = 0;
    uint8_t family = 0;
    uint16_t port = 0;
    uint32_t address = 0; // host order

    IPEndPoint ToEndPoint() const { return IPEndPoint(address, port); }
};

struct StunErrorCode {
    uint8_t errorClass = 0;
    uint8_t number = 0;
    std::string reason;
};

// A decoded or to-be-encoded classic STUN message: the header and each supported attribute
// with its presence flag. All numbers travel in network order.
struct StunMessage {
    static constexpr uint16_t BindingRequest = 0x0001;
    static constexpr uint16_t BindingResponse = 0x0101;

    uint16_t type = 0;
    uint16_t length = 0;
    std::array<uint8_t, 16> transactionId{};

    std::optional<StunAddress> mappedAddress;     // 0x0001
    std::optional<StunAddress> responseAddress;   // 0x0002
    std::optional<uint32_t> changeRequest;        // 0x0003
    std::optional<StunAddress> sourceAddress;     // 0x0004
    std::optional<StunAddress> changedAddress;    // 0x0005
    std::optional<std::string> username;          // 0x0006
    std::optional<std::string> password;          // 0x0007
    std::optional<StunErrorCode> errorCode;       // 0x0009
    std::optional<std::vector<uint16_t>> unknownAttributes; // 0x000A, at most 4 kept
    std::optional<StunAddress> reflectedFrom;     // 0x000B
    std::optional<StunAddress> xorMappedAddress;  // 0x8020
    bool xorOnly = false;                         // 0x0021
    std::optional<std::string> serverName;        // 0x8022
    std::optional<StunAddress> secondaryAddress;  // 0x8050
};

// The RFC 3489 layout: header, then each present attribute as type, length, value.
std::vector<uint8_t> SerializeStunMessage(const StunMessage& message);
// Refuses (nullopt) short or inconsistent datagrams, attributes that run past the message or
// break their value rules, and unknown mandatory attributes (below 0x8000). Unknown optional
// attributes, MESSAGE-INTEGRITY, XOR-ONLY and the newer XOR-MAPPED-ADDRESS (0x0020) are skipped.
std::optional<StunMessage> ParseStunMessage(std::span<const uint8_t> datagram);

} // namespace nodaralib
