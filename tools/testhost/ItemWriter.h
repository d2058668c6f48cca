#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace testhost {

// Lays out tagged-item command bytes the way a host does (u8 code, u8 item
// count, then u32 tag, u8 type, u32 length, value per item). Written apart
// from the client's own encoder so that tests compare against independent bytes.
class ItemWriter {
public:
    ItemWriter& Int(uint32_t tag, int32_t value);
    ItemWriter& Byte(uint32_t tag, uint8_t value);
    ItemWriter& Dword(uint32_t tag, uint32_t value);
    ItemWriter& Text(uint32_t tag, std::string_view text);
    ItemWriter& Double(uint32_t tag, double value);
    ItemWriter& Binary(uint32_t tag, std::span<const uint8_t> value);
    ItemWriter& SixteenBytes(uint32_t tag, std::span<const uint8_t, 16> value);
    // Any header and value, for malformed items.
    ItemWriter& Raw(uint32_t tag, uint8_t type, uint32_t lengthField, std::span<const uint8_t> value);

    // Command data: code, item count, items.
    std::vector<uint8_t> Command(uint8_t code) const;
    // Just the items (no code, no count).
    const std::vector<uint8_t>& Items() const { return m_items; }
    size_t Count() const { return m_count; }

private:
    std::vector<uint8_t> m_items;
    size_t m_count = 0;
};

void AppendU16(std::vector<uint8_t>& out, uint16_t value);
void AppendU32(std::vector<uint8_t>& out, uint32_t value);
// A double as its 8 IEEE bytes, little-endian.
void AppendDouble(std::vector<uint8_t>& out, double value);
// A whole frame: u32 length (kind + body), kind, body.
std::vector<uint8_t> MakeFrame(uint8_t kind, std::span<const uint8_t> body);

// The 40-byte picture header of a live MJPEG frame as a host sends it: header
// size 40, width, height, 1 plane, 24 bits, compression "mjpg", image size the
// compressed length, every other field 0.
std::vector<uint8_t> PictureHeader(int32_t width, int32_t height, uint32_t compressedLength);

// One item of a command the host received.
struct ReceivedItem {
    uint32_t tag = 0;
    uint8_t type = 0;
    std::vector<uint8_t> value;
};
// The items of command data (code, count, items); stops at the first item that
// does not fit.
std::vector<ReceivedItem> ParseItems(std::span<const uint8_t> command);
// The first item with the tag, or nullptr.
const ReceivedItem* FindItem(const std::vector<ReceivedItem>& items, uint32_t tag);
uint32_t ItemU32(const ReceivedItem& item);

} // namespace testhost
