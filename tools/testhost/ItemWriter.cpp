/*
 * Builds and reads the tagged-item bytes that test hosts exchange with a client. The typed writers
 * turn a value into little-endian bytes and pass them to Raw, which appends the item and counts
 * it; Command then puts code and count in front. In the other direction ParseItems splits command
 * data into items, which FindItem and ItemU32 look up and convert. Bytes are shifted in and out
 * one at a time, so the machine's own byte order does not matter.
 */
#include "tools/testhost/ItemWriter.h"

#include <bit>

namespace testhost {

void AppendU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void AppendDouble(std::vector<uint8_t>& out, double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    // The low half goes first: 1.0 becomes 00 00 00 00 00 00 F0 3F.
    AppendU32(out, static_cast<uint32_t>(bits));
    AppendU32(out, static_cast<uint32_t>(bits >> 32));
}

std::vector<uint8_t> MakeFrame(uint8_t kind, std::span<const uint8_t> body) {
    std::vector<uint8_t> frame;
    frame.reserve(5 + body.size());
    // The length counts the kind byte but not itself: a 3-byte body gives length 4 and a frame of
    // 8 bytes.
    AppendU32(frame, static_cast<uint32_t>(body.size() + 1));
    frame.push_back(kind);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// The length field is written as given, without a check against the value, so the two may differ
// on purpose.
ItemWriter& ItemWriter::Raw(uint32_t tag, uint8_t type, uint32_t lengthField,
                            std::span<const uint8_t> value) {
    AppendU32(m_items, tag);
    m_items.push_back(type);
    AppendU32(m_items, lengthField);
    m_items.insert(m_items.end(), value.begin(), value.end());
    ++m_count;
    return *this;
}

ItemWriter& ItemWriter::Int(uint32_t tag, int32_t value) {
    std::vector<uint8_t> bytes;
    // Negative values go out in two's complement: -1 is FF FF FF FF.
    AppendU32(bytes, static_cast<uint32_t>(value));
    return Raw(tag, 1, 4, bytes);
}

ItemWriter& ItemWriter::Byte(uint32_t tag, uint8_t value) {
    const uint8_t bytes[1] = {value};
    return Raw(tag, 3, 1, bytes);
}

ItemWriter& ItemWriter::Dword(uint32_t tag, uint32_t value) {
    std::vector<uint8_t> bytes;
    AppendU32(bytes, value);
    return Raw(tag, 4, 4, bytes);
}

ItemWriter& ItemWriter::Text(uint32_t tag, std::string_view text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The closing zero counts in the length, so "Hi" is an item of 3 bytes.
    bytes.push_back(0);
    return Raw(tag, 5, static_cast<uint32_t>(bytes.size()), bytes);
}

ItemWriter& ItemWriter::Double(uint32_t tag, double value) {
    std::vector<uint8_t> bytes;
    AppendDouble(bytes, value);
    return Raw(tag, 6, 8, bytes);
}

ItemWriter& ItemWriter::Binary(uint32_t tag, std::span<const uint8_t> value) {
    return Raw(tag, 7, static_cast<uint32_t>(value.size()), value);
}

ItemWriter& ItemWriter::SixteenBytes(uint32_t tag, std::span<const uint8_t, 16> value) {
    return Raw(tag, 8, 16, value);
}

std::vector<uint8_t> ItemWriter::Command(uint8_t code) const {
    std::vector<uint8_t> out;
    out.reserve(2 + m_items.size());
    out.push_back(code);
    // The count has one byte, so a command can declare at most 255 items.
    out.push_back(static_cast<uint8_t>(m_count));
    out.insert(out.end(), m_items.begin(), m_items.end());
    return out;
}

} // namespace testhost

namespace testhost {

std::vector<uint8_t> PictureHeader(int32_t width, int32_t height, uint32_t compressedLength) {
    std::vector<uint8_t> header;
    AppendU32(header, 40);
    AppendU32(header, static_cast<uint32_t>(width));
    AppendU32(header, static_cast<uint32_t>(height));
    AppendU16(header, 1);  // planes
    AppendU16(header, 24); // bits per pixel
    header.insert(header.end(), {'m', 'j', 'p', 'g'});
    AppendU32(header, compressedLength);
    // The fields above fill 24 bytes; this adds the 16 zero bytes that remain.
    header.resize(40, 0);
    return header;
}

namespace {
uint32_t Le32(const uint8_t* p) {
    // The top byte is widened first, since 0x80 or more shifted by 24 would not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
} // namespace

std::vector<ReceivedItem> ParseItems(std::span<const uint8_t> command) {
    std::vector<ReceivedItem> items;
    // Skips code and count; the count is not consulted, the bytes alone decide where items end.
    size_t at = 2;
    while (at + 9 <= command.size()) {
        const uint32_t length = Le32(command.data() + at + 5);
        // The loop condition ensures 9 header bytes, so the subtraction cannot wrap, however large
        // the length field is.
        if (length > command.size() - at - 9) {
            break;
        }
        ReceivedItem item;
        item.tag = Le32(command.data() + at);
        item.type = command[at + 4];
        item.value.assign(command.begin() + static_cast<ptrdiff_t>(at + 9),
                          command.begin() + static_cast<ptrdiff_t>(at + 9 + length));
        items.push_back(std::move(item));
        at += 9 + length;
    }
    return items;
}

const ReceivedItem* FindItem(const std::vector<ReceivedItem>& items, uint32_t tag) {
    for (const ReceivedItem& item : items) {
        if (item.tag == tag) {
            // Points into the caller's vector, so it is valid only while that vector lives
            // unchanged.
            return &item;
        }
    }
    return nullptr;
}

uint32_t ItemU32(const ReceivedItem& item) {
    // A short value is filled up with zeros, so a one-byte item reads as its number; bytes past
    // the fourth are ignored.
    uint8_t bytes[4] = {};
    for (size_t i = 0; i < 4 && i < item.value.size(); ++i) {
        bytes[i] = item.value[i];
    }
    return Le32(bytes);
}

} // namespace testhost
