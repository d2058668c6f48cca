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
    AppendU32(out, static_cast<uint32_t>(bits));
    AppendU32(out, static_cast<uint32_t>(bits >> 32));
}

std::vector<uint8_t> MakeFrame(uint8_t kind, std::span<const uint8_t> body) {
    std::vector<uint8_t> frame;
    frame.reserve(5 + body.size());
    AppendU32(frame, static_cast<uint32_t>(body.size() + 1));
    frame.push_back(kind);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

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
    out.push_back(static_cast<uint8_t>(m_count));
    out.insert(out.end(), m_items.begin(), m_items.end());
    return out;
}

} // namespace testhost
