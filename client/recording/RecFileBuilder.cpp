#include "client/recording/RecFileBuilder.h"

#include "client/recording/RecBytes.h"

using namespace recbytes;

CRecFileBuilder::CRecFileBuilder(int version)
    : m_layout(GetRecVersionLayout(version)), m_dataStart(m_layout.headerBytes + m_layout.soundInfoBytes) {
    m_header.version = version;
}

uint64_t CRecFileBuilder::AddFrame(uint8_t channel, std::span<const uint8_t> format,
                                   std::span<const uint8_t> data, bool withFormat) {
    const uint64_t at = m_dataStart + m_data.size();
    if (m_layout.framePrefixBytes == 1) {
        m_data.push_back(channel);
    } else {
        m_data.push_back(kRecKindFrame);
        m_data.push_back(channel);
    }
    if (withFormat || !m_layout.frameFormatOnlyOnFirst) {
        AppendU32(m_data, static_cast<uint32_t>(format.size()));
        AppendBytes(m_data, format);
    }
    AppendU32(m_data, static_cast<uint32_t>(data.size()));
    AppendBytes(m_data, data);
    return at;
}

uint64_t CRecFileBuilder::AddSound(uint8_t channel, std::span<const uint8_t> pcm,
                                   const plat::SYSTEMTIME& time) {
    const uint64_t at = m_dataStart + m_data.size();
    if (m_layout.soundPrefixBytes == 1) {
        m_data.push_back(channel);
    } else {
        m_data.push_back(kRecKindSound);
        m_data.push_back(channel);
    }
    AppendBytes(m_data, pcm);
    m_sound[channel % kRecMaxChannels].push_back({at, static_cast<uint32_t>(pcm.size()), time});
    return at;
}

uint64_t CRecFileBuilder::AddMotion(uint8_t channel, std::span<const Rect> rects) {
    const uint64_t at = m_dataStart + m_data.size();
    m_data.push_back(kRecKindMotion);
    m_data.push_back(channel);
    AppendU32(m_data, static_cast<uint32_t>(rects.size()));
    for (const Rect& r : rects) {
        for (int32_t v : {r.left, r.top, r.right, r.bottom}) {
            AppendU32(m_data, static_cast<uint32_t>(v));
        }
    }
    return at;
}

void CRecFileBuilder::AddBlock(const tagRECTABLEENTRY540& entry) {
    uint32_t blockOffset = 0;
    if (m_layout.blockTimeByOffset) {
        blockOffset = static_cast<uint32_t>(m_dataStart + m_data.size());
        AppendU32(m_data, static_cast<uint32_t>(m_entries.size()));
        const size_t at = m_data.size();
        m_data.resize(at + 16);
        PutTime(m_data.data() + at, entry.time);
    }
    m_entries.push_back(entry);
    m_blockOffsets.push_back(blockOffset);
}

void CRecFileBuilder::AddSoundEntry(uint8_t channel, const tagSOUNDTABLEENTRY540& entry) {
    m_sound[channel % kRecMaxChannels].push_back(entry);
}

std::vector<uint8_t> CRecFileBuilder::Unclosed() const {
    RecFileHeader created = m_header;
    created.closed = 0;
    created.blockCount = 0;
    created.end = {};
    std::vector<uint8_t> out = EncodeRecHeader(created, m_layout.version);
    const std::vector<uint8_t> info = EncodeRecSoundInfo(RecSoundInfo{}, m_layout.version);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), m_data.begin(), m_data.end());
    return out;
}

std::vector<uint8_t> CRecFileBuilder::Finish() {
    if (m_entries.size() <= 2) {
        return Unclosed();
    }
    RecFileHeader h = m_header;
    h.closed = 1;
    h.blockCount = static_cast<uint32_t>(m_entries.size());
    h.start = m_entries.front().time;
    h.end = m_entries.back().time;
    RecSoundInfo info = m_soundInfo;
    for (uint32_t c = 0; c < m_layout.soundChannels; ++c) {
        info.counts[c] = static_cast<uint32_t>(m_sound[c].size());
    }
    std::vector<uint8_t> out = EncodeRecHeader(h, m_layout.version);
    const std::vector<uint8_t> infoBytes = EncodeRecSoundInfo(info, m_layout.version);
    out.insert(out.end(), infoBytes.begin(), infoBytes.end());
    out.insert(out.end(), m_data.begin(), m_data.end());
    for (uint32_t c = 0; c < m_layout.soundChannels; ++c) {
        for (const auto& e : m_sound[c]) {
            const auto bytes = EncodeSoundTableEntry(e, m_layout);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const auto bytes = EncodeRecTableEntry(m_entries[i], m_layout, m_blockOffsets[i]);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    m_header = h;
    m_soundInfo = info;
    return out;
}
