#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace nodaralib {

// A plain 16-byte value that can be assigned to a Guid byte for byte.
struct UInt128 {
    uint8_t bytes[16] = {};
};

// A 16-byte identifier laid out like the Windows GUID structure: a 32-bit group and two 16-bit
// groups, each least significant byte first, then 8 single bytes. The byte form is the memory
// form; the text form reorders the first three groups.
class Guid {
public:
    static constexpr int ByteLength = 16;

    // A new random value.
    Guid();
    // The 16 bytes at buffer + offset; a null buffer gives the empty value.
    Guid(const uint8_t* buffer, int offset);
    // The text form (see Parse); a null text gives the empty value.
    explicit Guid(const char* text);

    static const Guid _Empty;
    static const Guid& Empty;

    static Guid NewGuid();
    static Guid ParseGuid(const char* text);

    // Reads 32 hex digits after removing blanks and hyphens, in either case. Digits the text does
    // not give (a short text, or braces around it) leave their bytes zero.
    void Parse(const char* text);
    void ParseFromBytes(const uint8_t* buffer, int offset);

    // Lower-case "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
    std::string ToString() const;
    const uint8_t* ToByteArray() const { return bytes_.data(); }
    void WriteToByteArray(uint8_t* buffer, int offset) const;

    bool Equals(const Guid& other) const { return *this == other; }
    friend bool operator==(const Guid& a, const Guid& b) { return a.bytes_ == b.bytes_; }
    // Byte-wise in memory order, as memcmp compares.
    friend std::strong_ordering operator<=>(const Guid& a, const Guid& b) { return a.bytes_ <=> b.bytes_; }

    Guid& operator=(const UInt128& value);

    void regenerate();
    void set0();

private:
    constexpr explicit Guid(uint8_t fill) {
        for (auto& b : bytes_) {
            b = fill;
        }
    }

    void randomSeq();

    std::array<uint8_t, 16> bytes_{};
};

} // namespace nodaralib
