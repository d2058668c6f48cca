/*
 * Prepares two pieces of a checkpoint session: the list of UDP ports read from the server's reply,
 * and the proof that the client knows the password. Both functions work on their arguments alone
 * and keep no state. Bad port entries are skipped rather than reported, so an empty list can mean
 * a missing tag or no usable entry.
 */
#include "nodara/manager/SessionPreparation.h"

#include "nodara/crypto/AES.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace nodaralib::session {

std::vector<uint16_t> ParseUdpPorts(std::string reply) {
    std::transform(reply.begin(), reply.end(), reply.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::vector<uint16_t> ports;
    static const std::string open = "<udpports>";
    const size_t start = reply.find(open);
    if (start == std::string::npos) {
        return ports;
    }
    std::string list = reply.substr(start + open.size());
    const size_t end = list.find("</udpports>");
    // Without a closing tag everything up to the end of the reply is read.
    if (end != std::string::npos) {
        list.resize(end);
    }
    size_t from = 0;
    // The comparison includes the end, so a trailing comma yields one last empty piece, which the
    // length test then skips.
    while (from <= list.size()) {
        const size_t comma = list.find(',', from);
        const bool last = comma == std::string::npos;
        const std::string piece = list.substr(from, last ? std::string::npos : comma - from);
        // From "80,443,5" come 80 and 443; the final "5" could be the start of a longer number.
        if (!last || piece.size() >= 2) {
            unsigned value = 0;
            const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            // The whole piece must be digits: from_chars skips no blanks, so " 443" is dropped, as
            // are 0 and 70000.
            if (ec == std::errc() && ptr == piece.data() + piece.size() && value > 0 && value <= 65535) {
                ports.push_back(static_cast<uint16_t>(value));
            }
        }
        if (last) {
            break;
        }
        from = comma + 1;
    }
    return ports;
}

std::string PasswordProof(const std::string& password, const Guid& token1, const Guid& token2,
                          const Guid& transactionId) {
    if (password.empty()) {
        return {};
    }
    std::array<uint8_t, 32> key;
    key.fill(0xFF);
    // Password bytes beyond the 32nd do not enter the key.
    std::copy_n(password.begin(), std::min<size_t>(password.size(), key.size()), key.begin());
    std::array<uint8_t, 32> plain{};
    std::copy_n(token1.ToByteArray(), Guid::ByteLength, plain.begin());
    std::copy_n(token2.ToByteArray(), Guid::ByteLength, plain.begin() + Guid::ByteLength);
    AES aes(AES::KeySize::Bits256, key.data(), AES::Padding::Zero, AES::Mode::CBC, transactionId.ToByteArray());
    // Larger than the 32 plain bytes, which leaves room for additional output blocks.
    std::array<uint8_t, 64> cipher{};
    const int length = aes.Crypt(plain.data(), 0, static_cast<int>(plain.size()), cipher.data(), 0);
    std::fill(key.begin(), key.end(), 0);
    std::string text;
    char hex[3];
    // At most 32 bytes are written out, which caps the text at 64 digits.
    for (int i = 0; i < std::min(length, 32); ++i) {
        std::snprintf(hex, sizeof hex, "%02X", cipher[static_cast<size_t>(i)]);
        text += hex;
    }
    return text;
}

} // namespace nodaralib::session
