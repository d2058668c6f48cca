/*
 * Implements a 16-byte identifier with random creation, text conversion and raw byte copies. The
 * bytes are held in memory order, which is also the order of the binary form, so the byte
 * functions copy them straight through. Parse and ToString reorder the first three groups, because
 * text shows those most significant byte first.
 */
#include "nodara/types/Guid.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <sys/random.h>

namespace nodaralib {

// Needs the private fill constructor, since the default one draws a random value. The uint8_t type
// selects it; a plain 0 could also be read as a null text pointer.
const Guid Guid::_Empty(uint8_t{0});
const Guid& Guid::Empty = Guid::_Empty;

namespace {

// Accepts capitals only, because Parse has already raised the digits to upper case.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

Guid::Guid() {
    randomSeq();
}

Guid::Guid(const uint8_t* buffer, int offset) {
    ParseFromBytes(buffer, offset);
}

Guid::Guid(const char* text) {
    Parse(text);
}

Guid Guid::NewGuid() {
    return Guid();
}

Guid Guid::ParseGuid(const char* text) {
    return Guid(text);
}

// Guids serve as transaction ids, handshake ids and nonces, so they come from the kernel's
// random source rather than a predictable generator. No version bits are set: the value is
// an opaque 16-byte identifier.
void Guid::randomSeq() {
    size_t filled = 0;
    // The kernel may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues after the part already filled. Other errors leave the rest to random_device.
    while (filled < bytes_.size()) {
        const ssize_t n = getrandom(bytes_.data() + filled, bytes_.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled < bytes_.size()) {
        std::random_device device;
        for (size_t i = filled; i < bytes_.size(); ++i) {
            bytes_[i] = static_cast<uint8_t>(device());
        }
    }
}

void Guid::regenerate() {
    randomSeq();
}

void Guid::set0() {
    bytes_.fill(0);
}

void Guid::Parse(const char* text) {
    bytes_.fill(0);
    if (text == nullptr) {
        return;
    }
    std::string digits;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != ' ' && *p != '-') {
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        }
    }
    uint8_t t[16] = {};
    for (size_t i = 0; i < 16; ++i) {
        // Stops at an incomplete pair: of "01234" only 01 and 23 are used.
        if (2 * i + 1 >= digits.size()) {
            break;
        }
        const int high = HexValue(digits[2 * i]);
        const int low = HexValue(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            break;
        }
        t[i] = static_cast<uint8_t>(high * 16 + low);
    }
    // The text "00112233-4455-..." is stored as 33 22 11 00 55 44. Swapping twice restores the
    // order, so ToString uses the same table.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) {
        bytes_[i] = t[order[i]];
    }
}

void Guid::ParseFromBytes(const uint8_t* buffer, int offset) {
    if (buffer == nullptr) {
        bytes_.fill(0);
        return;
    }
    std::memcpy(bytes_.data(), buffer + offset, bytes_.size());
}

std::string Guid::ToString() const {
    static const char kHex[] = "0123456789abcdef";
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        const uint8_t b = bytes_[order[i]];
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text;
}

// The caller provides 16 writable bytes at the offset; ByteWriter::Id calls this only when it has
// a buffer.
void Guid::WriteToByteArray(uint8_t* buffer, int offset) const {
    std::memcpy(buffer + offset, bytes_.data(), bytes_.size());
}

Guid& Guid::operator=(const UInt128& value) {
    std::memcpy(bytes_.data(), value.bytes, bytes_.size());
    return *this;
}

} // namespace nodaralib
