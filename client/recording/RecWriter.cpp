/*
 * Writes a recording file as a stream of records and closes it with tables that point back into
 * that stream. Begin puts an open header first, the Add methods append records and remember their
 * offsets, and Complete appends the tables and then overwrites the header. CRecWriter counts the
 * position itself and reaches the bytes only through a sink, in memory or in a file. The offsets
 * returned by AddFrame and AddMotion are meant for the entry later passed to AddBlock, so a block
 * comes after its records.
 */
#include "client/recording/RecWriter.h"

#include "client/recording/RecBytes.h"
#include "platform/file/File.h"

#include <algorithm>

using namespace recbytes;

void CRecMemorySink::Append(std::span<const uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

// Grows the buffer when the range reaches past its end: 4 bytes at offset 10 turn a size of 12
// into 14. Any gap before the offset is filled with zeros.
void CRecMemorySink::Overwrite(uint64_t offset, std::span<const uint8_t> bytes) {
    if (offset + bytes.size() > m_bytes.size()) {
        m_bytes.resize(static_cast<size_t>(offset + bytes.size()));
    }
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + static_cast<ptrdiff_t>(offset));
}

void CRecFileSink::Append(std::span<const uint8_t> bytes) {
    m_file.Write(bytes.data(), bytes.size());
}

// Joins both parts in a kept buffer so that the record goes out in a single Write. The buffer's
// storage is reused from one record to the next.
void CRecFileSink::AppendRecord(std::span<const uint8_t> head, std::span<const uint8_t> body) {
    m_record.assign(head.begin(), head.end());
    m_record.insert(m_record.end(), body.begin(), body.end());
    m_file.Write(m_record.data(), m_record.size());
}

void CRecFileSink::Overwrite(uint64_t offset, std::span<const uint8_t> bytes) {
    m_file.Seek(static_cast<int64_t>(offset), plat::File::begin);
    m_file.Write(bytes.data(), bytes.size());
    // Append writes at the current file position, so without this step the next record would land
    // behind the overwritten bytes, in the middle of the file.
    m_file.Seek(0, plat::File::end);
}

void CRecFileSink::Flush() {
    m_file.Flush(true);
}

CRecWriter::CRecWriter(IRecByteSink& sink, int version)
    : m_sink(sink), m_layout(GetRecVersionLayout(version)) {
    m_header.version = version;
}

// Works on a copy, so the values in m_header stay as they were set. The sound info is blank but
// takes its full place, because Complete later overwrites header and sound info at offset 0 and
// the records behind must not be touched.
std::vector<uint8_t> CRecWriter::CreatedHeader() const {
    RecFileHeader created = m_header;
    created.closed = 0;
    created.blockCount = 0;
    created.end = {};
    std::vector<uint8_t> out = EncodeRecHeader(created, m_layout.version);
    const std::vector<uint8_t> info = EncodeRecSoundInfo(RecSoundInfo{}, m_layout.version);
    out.insert(out.end(), info.begin(), info.end());
    return out;
}

void CRecWriter::Begin() {
    Append(CreatedHeader());
}

void CRecWriter::Append(std::span<const uint8_t> bytes) {
    m_sink.Append(bytes);
    // Advanced only after the sink has returned; if it throws, the position does not count the
    // failed bytes.
    m_position += bytes.size();
}

void CRecWriter::AppendRecord(std::span<const uint8_t> head, std::span<const uint8_t> body) {
    m_sink.AppendRecord(head, body);
    m_position += head.size() + body.size();
}

// Returns the offset of the record's first byte, its prefix included. withFormat matters only in
// layouts that may leave the format out; the others store it with each frame. With a 2-byte prefix
// and a format of 40, the data starts 50 bytes behind the returned offset.
uint64_t CRecWriter::AddFrame(uint8_t channel, std::span<const uint8_t> format, std::span<const uint8_t> data,
                              bool withFormat) {
    const uint64_t at = m_position;
    m_record.clear();
    if (m_layout.framePrefixBytes == 1) {
        m_record.push_back(channel);
    } else {
        m_record.push_back(kRecKindFrame);
        m_record.push_back(channel);
    }
    if (withFormat || !m_layout.frameFormatOnlyOnFirst) {
        AppendU32(m_record, static_cast<uint32_t>(format.size()));
        AppendBytes(m_record, format);
    }
    AppendU32(m_record, static_cast<uint32_t>(data.size()));
    AppendRecord(m_record, data);
    return at;
}

// With marks on, the mark and the sound record go out as one append. Rate and bits are copied from
// m_soundInfo into each mark, so they have to be set before the first sound.
uint64_t CRecWriter::AddSound(uint8_t channel, std::span<const uint8_t> pcm, const plat::SYSTEMTIME& time) {
    m_record.clear();
    if (m_marks) {
        // The record itself has no length: the mark ahead of it gives one.
        m_record.push_back(kRecKindSoundMark);
        m_record.push_back(channel);
        AppendU32(m_record, static_cast<uint32_t>(pcm.size()));
        m_record.resize(m_record.size() + 16);
        PutTime(m_record.data() + m_record.size() - 16, time);
        AppendU32(m_record, m_soundInfo.rate);
        AppendU32(m_record, m_soundInfo.bits);
    }
    // Skips the mark, which is all m_record holds so far: its 30 bytes at position 1000 make the
    // table point at 1030.
    const uint64_t at = m_position + m_record.size();
    if (m_layout.soundPrefixBytes == 1) {
        m_record.push_back(channel);
    } else {
        m_record.push_back(kRecKindSound);
        m_record.push_back(channel);
    }
    AppendRecord(m_record, pcm);
    // Only once the bytes are written does the table point at them.
    m_sound[channel % kRecMaxChannels].push_back({at, static_cast<uint32_t>(pcm.size()), time});
    return at;
}

// Adds no length of its own. The motion bytes must begin with their 4-byte item count, since the
// recovery scan reads it there to find the end of the record.
uint64_t CRecWriter::AddMotion(uint8_t channel, std::span<const uint8_t> motion) {
    const uint64_t at = m_position;
    m_record.clear();
    m_record.push_back(kRecKindMotion);
    m_record.push_back(channel);
    AppendRecord(m_record, motion);
    return at;
}

void CRecWriter::AddBlock(const tagRECTABLEENTRY540& entry) {
    uint32_t blockOffset = 0;
    // Such layouts keep the block's number and time in the stream, and the table entry refers to
    // them by offset. For other layouts the offset stays 0.
    if (m_layout.blockTimeByOffset) {
        blockOffset = static_cast<uint32_t>(m_position);
        m_record.clear();
        AppendU32(m_record, static_cast<uint32_t>(m_entries.size()));
        m_record.resize(m_record.size() + 16);
        PutTime(m_record.data() + 4, entry.time);
        Append(m_record);
    }
    if (m_marks) {
        m_record.clear();
        m_record.push_back(kRecKindBlockMark);
        // Holds the place of the slot count, which is known only after the loop.
        m_record.push_back(0);
        m_record.resize(kRecBlockMarkHead);
        PutTime(m_record.data() + 2, entry.time);
        uint8_t count = 0;
        for (size_t c = 0; c < kRecMaxChannels; ++c) {
            // Channels with nothing in this block get no slot, which keeps the mark short. A slot
            // takes 21 bytes: channel, flags, then the frame and motion offsets.
            if (entry.flags[c] == 0 && entry.frameOffset[c] == 0 && entry.motionOffset[c] == 0) {
                continue;
            }
            const size_t at = m_record.size();
            m_record.resize(at + kRecBlockMarkSlot);
            m_record[at] = static_cast<uint8_t>(c);
            plat::StoreU32(m_record.data() + at + 1, entry.flags[c]);
            plat::StoreU64(m_record.data() + at + 5, entry.frameOffset[c]);
            plat::StoreU64(m_record.data() + at + 13, entry.motionOffset[c]);
            ++count;
        }
        m_record[1] = count;
        // The block counts only once its mark is whole in the file.
        Append(m_record);
    }
    m_entries.push_back(entry);
    m_blockOffsets.push_back(blockOffset);
}

// Writes nothing to the sink: it lists sound whose bytes are already in the file, as recovery
// needs.
void CRecWriter::AddSoundEntry(uint8_t channel, const tagSOUNDTABLEENTRY540& entry) {
    m_sound[channel % kRecMaxChannels].push_back(entry);
}

// Returns false before writing anything when there are too few blocks, and for an empty recording
// even if minBlocks is 0. The order is fixed: sound tables by channel, record table, flush,
// header.
bool CRecWriter::Complete(size_t minBlocks) {
    if (m_entries.empty() || m_entries.size() < minBlocks) {
        return false;
    }
    // The tables go out in pieces of a bounded size: a long file's record
    // table alone is megabytes.
    constexpr size_t kPieceBytes = 256 * 1024;
    std::vector<uint8_t> piece;
    // A piece is below the limit before each entry is added, so room for one more record entry
    // spares the record table a reallocation.
    piece.reserve(kPieceBytes + m_layout.recEntryBytes);
    auto appendFull = [&] {
        if (piece.size() >= kPieceBytes) {
            Append(piece);
            piece.clear();
        }
    };
    for (uint32_t c = 0; c < m_layout.soundChannels; ++c) {
        m_soundInfo.counts[c] = static_cast<uint32_t>(m_sound[c].size());
        for (const tagSOUNDTABLEENTRY540& e : m_sound[c]) {
            const std::vector<uint8_t> one = EncodeSoundTableEntry(e, m_layout);
            piece.insert(piece.end(), one.begin(), one.end());
            appendFull();
        }
    }
    // Entries set directly, as recovery does, have no block offsets; the missing ones become 0 so
    // that the loop below can index both lists alike.
    m_blockOffsets.resize(m_entries.size(), 0);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const size_t at = piece.size();
        piece.resize(at + m_layout.recEntryBytes);
        EncodeRecTableEntryTo(std::span<uint8_t>(piece).subspan(at), m_entries[i], m_layout, m_blockOffsets[i]);
        appendFull();
    }
    // Sends the rest that never filled a whole piece.
    Append(piece);
    m_header.blockCount = static_cast<uint32_t>(m_entries.size());
    m_header.closed = 1;
    // The times come from the first and last block, replacing any start set earlier.
    m_header.start = m_entries.front().time;
    m_header.end = m_entries.back().time;
    // The tables are flushed before the header declares the file closed. The other way round, an
    // interruption could leave a closed flag over tables that are not there, and recovery would
    // pass the file by.
    m_sink.Flush();
    std::vector<uint8_t> head = EncodeRecHeader(m_header, m_layout.version);
    const std::vector<uint8_t> info = EncodeRecSoundInfo(m_soundInfo, m_layout.version);
    head.insert(head.end(), info.begin(), info.end());
    m_sink.Overwrite(0, head);
    return true;
}
