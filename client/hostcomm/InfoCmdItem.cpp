/*
 * Holds one tagged item and converts it to and from its wire bytes. A built item owns a copy of
 * its value, sized by type; a parsed one either copies the value or refers to the receive buffer.
 * Write goes through GetLength and GetValue, so it serialises both forms alike.
 */
#include "client/hostcomm/InfoCmdItem.h"

#include "platform/bytes/LittleEndian.h"

#include <cstring>

bool CInfoCmdItem::ValueLengthForType(uint8_t type, const void* value, uint32_t length,
                                      uint32_t& valueLength) {
    switch (type) {
    case INFO_TYPE_INT:
    case INFO_TYPE_DWORD:
        valueLength = 4;
        return true;
    case INFO_TYPE_CHAR:
    case INFO_TYPE_BYTE:
        valueLength = 1;
        return true;
    case INFO_TYPE_STRING:
        // A missing text goes out as the empty text, never as a read of nothing.
        valueLength =
            value != nullptr ? static_cast<uint32_t>(std::strlen(static_cast<const char*>(value))) + 1 : 1;
        return true;
    case INFO_TYPE_DOUBLE:
        valueLength = 8;
        return true;
    case INFO_TYPE_BINARY:
        valueLength = length;
        return true;
    case INFO_TYPE_16BYTES:
        valueLength = 16;
        return true;
    default:
        return false;
    }
}

CInfoCmdItem::CInfoCmdItem(uint32_t tag, uint8_t type, const void* value, uint32_t length)
    : m_nTag(tag), m_nType(type) {
    uint32_t valueLength = 0;
    if (!ValueLengthForType(type, value, length, valueLength)) {
        // An unknown type is kept in the item, with an empty value.
        valueLength = 0;
    }
    // The zero fill is what a null value sends: a DWORD built from null goes out as four zero
    // bytes.
    m_value.assign(valueLength, 0);
    if (value != nullptr && valueLength > 0) {
        std::memcpy(m_value.data(), value, valueLength);
    }
}

uint32_t CInfoCmdItem::Parse(const uint8_t* bytes, uint32_t remaining, bool borrow) {
    // An item with an empty value is 9 bytes; it is not read as the last item.
    if (bytes == nullptr || remaining < kHeaderSize + 1) {
        return 0;
    }
    const uint32_t length = plat::LoadU32(bytes + 5);
    // Added in 64 bits because a received length of 0xFFFFFFFF plus 9 would wrap to 8 in 32 bits
    // and pass the check. The fields are assigned after this test, so a refused item stays
    // unchanged.
    if (static_cast<uint64_t>(kHeaderSize) + length > remaining) {
        return 0;
    }
    m_nTag = plat::LoadU32(bytes);
    m_nType = bytes[4];
    m_bBorrowed = borrow;
    if (borrow) {
        m_value.clear();
        m_borrowed = std::span<const uint8_t>(bytes + kHeaderSize, length);
    } else {
        m_value.assign(bytes + kHeaderSize, bytes + kHeaderSize + length);
    }
    return kHeaderSize + length;
}

void CInfoCmdItem::Write(uint8_t* dst) const {
    plat::StoreU32(dst, m_nTag);
    dst[4] = m_nType;
    plat::StoreU32(dst + 5, GetLength());
    // An empty vector may return a null data pointer, which must not reach memcpy even with a
    // count of zero.
    if (GetLength() > 0) {
        std::memcpy(dst + kHeaderSize, GetValue(), GetLength());
    }
}
