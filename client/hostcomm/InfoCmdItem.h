#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Item value types of a tagged-item command.
enum InfoItemType : uint8_t {
    INFO_TYPE_INT = 1,     // signed 32-bit integer
    INFO_TYPE_CHAR = 2,    // one byte
    INFO_TYPE_BYTE = 3,    // one byte (flags, on/off)
    INFO_TYPE_DWORD = 4,   // unsigned 32-bit integer
    INFO_TYPE_STRING = 5,  // 8-bit text with its terminating NUL
    INFO_TYPE_DOUBLE = 6,  // IEEE double (version numbers)
    INFO_TYPE_BINARY = 7,  // byte block of the sender's length
    INFO_TYPE_16BYTES = 8, // 16-byte record (a SYSTEMTIME)
};

// One item of a tagged-item command: u32 tag, u8 type, u32 value length, value.
class CInfoCmdItem {
public:
    static constexpr uint32_t kHeaderSize = 9;

    // An empty item, to be filled by Parse.
    CInfoCmdItem() = default;
    // A built item; the value length comes from the type (see InfoItemType),
    // `length` is read only for INFO_TYPE_BINARY and for a text is ignored.
    CInfoCmdItem(uint32_t tag, uint8_t type, const void* value, uint32_t length);
    virtual ~CInfoCmdItem() = default;

    CInfoCmdItem(const CInfoCmdItem&) = delete;
    CInfoCmdItem& operator=(const CInfoCmdItem&) = delete;

    // The value length a builder uses for `type`: fixed for the sized types, the
    // text's length + 1 for a text, `length` for a block. False for a type
    // outside 1 to 8.
    static bool ValueLengthForType(uint8_t type, const void* value, uint32_t length, uint32_t& valueLength);

    // Reads one item from received bytes. Returns the bytes used (9 + value
    // length), or 0 to stop: when fewer than 10 bytes remain or the value would
    // run past them. borrow: the value is not copied; the item then refers to
    // `bytes`, which must outlive it.
    uint32_t Parse(const uint8_t* bytes, uint32_t remaining, bool borrow = false);

    // Writes the 9-byte header and the value at `dst` (GetSize bytes).
    void Write(uint8_t* dst) const;

    uint32_t GetTag() const { return m_nTag; }
    uint8_t GetType() const { return m_nType; }
    uint32_t GetLength() const { return static_cast<uint32_t>(m_bBorrowed ? m_borrowed.size() : m_value.size()); }
    // Serialised size: header and value.
    uint32_t GetSize() const { return kHeaderSize + GetLength(); }
    const uint8_t* GetValue() const { return m_bBorrowed ? m_borrowed.data() : m_value.data(); }

private:
    uint32_t m_nTag = 0;
    uint8_t m_nType = 0;
    std::vector<uint8_t> m_value;
    // A parsed value left where it was received (Parse with borrow).
    std::span<const uint8_t> m_borrowed;
    bool m_bBorrowed = false;
};
