/*
 * Builds a recording in memory by passing everything to CRecWriter, whose output lands in m_sink.
 * Begin runs in the constructor, so records can be added at once, and Finish falls back to
 * Unclosed when the writer does not complete the file.
 */
#include "client/recording/RecFileBuilder.h"

#include "client/recording/RecBytes.h"

#include <algorithm>

using namespace recbytes;

CRecFileBuilder::CRecFileBuilder(int version) : m_writer(m_sink, version) {
    m_writer.Begin();
}

uint64_t CRecFileBuilder::AddMotion(uint8_t channel, std::span<const Rect> rects) {
    std::vector<uint8_t> motion;
    // The count comes first, then 16 bytes a rectangle: two make 36 bytes.
    AppendU32(motion, static_cast<uint32_t>(rects.size()));
    for (const Rect& r : rects) {
        for (int32_t v : {r.left, r.top, r.right, r.bottom}) {
            AppendU32(motion, static_cast<uint32_t>(v));
        }
    }
    return m_writer.AddMotion(channel, motion);
}

std::vector<uint8_t> CRecFileBuilder::Unclosed() const {
    // The header was written before the caller filled it in: as created now.
    std::vector<uint8_t> out = m_sink.Bytes();
    const std::vector<uint8_t> head = m_writer.CreatedHeader();
    std::copy(head.begin(), head.end(), out.begin());
    return out;
}

std::vector<uint8_t> CRecFileBuilder::Finish() {
    if (!m_writer.Complete()) {
        return Unclosed();
    }
    return m_sink.Bytes();
}
