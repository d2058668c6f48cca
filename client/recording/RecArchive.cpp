#include "client/recording/RecArchive.h"

#include "client/core/LogFile.h"
#include "client/video/CameraFrame.h"
#include "client/video/Compress.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kTagMjpg = MakeFourCC('m', 'j', 'p', 'g');
constexpr int32_t kMaxPictureSide = 4096;
// Entries copied from the table file per read at Close.
constexpr size_t kTableCopyEntries = 64;
// Bits of a source entry that describe the picture itself; motion and
// repetition are decided anew for the archive.
constexpr uint32_t kPictureFlags = kRecFlagPicture | kRecFlagFirstOfRun | kRecFlagKey;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    const size_t at = out.size();
    out.resize(at + 4);
    plat::StoreU32(out.data() + at, v);
}

bool HoldsPicture(const tagCameraFrame& f) {
    if (!f.pHeader || !f.pPixels) {
        return false;
    }
    const BITMAPINFOHEADER& h = *f.pHeader;
    if (h.biWidth < 1 || h.biWidth > kMaxPictureSide || h.biHeight < 1 || h.biHeight > kMaxPictureSide ||
        h.biBitCount != 24) {
        return false;
    }
    // The header's image size is the length of the pixels the record holds.
    return h.biSizeImage >= static_cast<uint64_t>(h.biWidth) * static_cast<uint64_t>(h.biHeight) * 3;
}

} // namespace

CRecArchive::CRecArchive(std::string path, const std::array<bool, kRecMaxChannels>& selection, uint32_t codec,
                         int32_t quality, uint64_t partUnitBytes)
    : m_strPath(std::move(path)), m_selection(selection), m_nCodec(codec), m_nQuality(quality),
      m_nPartUnitBytes(partUnitBytes == 0 ? kPartUnitBytes : partUnitBytes), m_strPartPath(m_strPath) {}

CRecArchive::~CRecArchive() = default;

std::string CRecArchive::MakePartPath(const std::string& path, int part) {
    const size_t dot = path.rfind('.');
    const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    char number[16];
    std::snprintf(number, sizeof number, "%.2d", part);
    return stem + "_part" + number + "." + ext;
}

bool CRecArchive::Fail(const plat::FileException& e) {
    m_lastError = e;
    return false;
}

void CRecArchive::Write(std::span<const uint8_t> bytes) {
    m_file.Write(bytes.data(), bytes.size());
    m_nPosition += bytes.size();
}

bool CRecArchive::Open(const RecArchiveSourceInfo& source) {
    m_source = source;
    plat::FileException error;
    if (!m_file.Open(m_strPartPath, plat::File::modeCreate | plat::File::modeReadWrite, &error)) {
        return Fail(error);
    }
    m_parts.push_back(m_strPartPath);
    m_nPosition = 0;
    m_nBlocks = 0;
    m_lastEntry = tagRECTABLEENTRY540{};
    for (auto& t : m_sound) {
        t.clear();
    }

    m_header = RecFileHeader{};
    const char* tag = m_nCodec == kTagMjpg ? "mjpg" : "0003";
    std::copy(tag, tag + 4, m_header.codec.begin());
    m_header.cameraCount = static_cast<uint8_t>(std::clamp(source.cameraCount, 0, 255));
    size_t slot = 0;
    for (int c = 0; c < m_header.ChannelCount(); ++c) {
        if (m_selection[static_cast<size_t>(c)]) {
            m_header.cameraNames[slot++] = source.cameraNames[static_cast<size_t>(c)].substr(0, kRecCameraNameBytes - 1);
        }
    }
    try {
        Write(EncodeRecHeader(m_header, kRecWriteVersion));
        Write(EncodeRecSoundInfo(RecSoundInfo{}, kRecWriteVersion));
    } catch (const plat::FileException& e) {
        return Fail(e);
    }
    // The table is private to this run: a name of its own, never one a user's
    // file could have.
    std::string folder = plat::FolderOfAnySep(m_strPartPath);
    if (folder.empty()) {
        folder = ".";
    }
    if (!m_table.Create(folder, "." + plat::BaseNameAnySep(m_strPartPath) + ".idx.", &error)) {
        return Fail(error);
    }
    return true;
}

CCompress* CRecArchive::EncoderFor(const BITMAPINFOHEADER& header, bool& created) {
    const size_t which = header.biWidth == 320 ? 0 : header.biHeight == 240 ? 1 : 2;
    std::unique_ptr<CCompress>& encoder = m_encoders[which];
    if (encoder && !encoder->IsSameFormat(header)) {
        encoder.reset();
    }
    created = false;
    if (!encoder) {
        encoder = std::make_unique<CCompress>(header, 10, m_nQuality, m_nCodec);
        created = true;
    }
    return encoder.get();
}

bool CRecArchive::AddBlock(std::span<tagCameraFrame, kRecMaxChannels> frames, int channel) {
    if (channel < 0 || channel >= kRecMaxChannels) {
        return true;
    }
    tagCameraFrame& f = frames[static_cast<size_t>(channel)];
    f.dwFlags = 0;
    if (!HoldsPicture(f)) {
        return true;
    }
    try {
        uint32_t flags = kRecFlagPicture;
        bool created = false;
        CCompress* encoder = EncoderFor(*f.pHeader, created);
        if (created) {
            flags |= kRecFlagFirstOfRun;
        }
        const size_t pixels = static_cast<size_t>(f.pHeader->biWidth) * static_cast<size_t>(f.pHeader->biHeight) * 3;
        bool key = false;
        const uint32_t n = encoder->Compress(f.pHeader, std::span<const uint8_t>(f.pPixels, pixels), key);
        if (n == 0) {
            return true;
        }
        if (key) {
            flags |= kRecFlagKey;
        }
        auto* header = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
        auto* bytes = static_cast<uint8_t*>(std::malloc(n));
        if (!header || !bytes) {
            std::free(header);
            std::free(bytes);
            return true;
        }
        *header = encoder->GetOutHeader();
        header->biSizeImage = n;
        std::memcpy(bytes, encoder->GetEncoded().data(), n);
        if (f.bOwnsCompressed) {
            std::free(f.pCompressed);
        }
        std::free(f.pCompressedHeader);
        f.pCompressedHeader = header;
        f.pCompressed = bytes;
        f.bOwnsCompressed = true;
        f.dwFlags = flags;
    } catch (const std::exception&) {
        f.dwFlags = 0;
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Compressor Exception in CRecArchive::AddBlock()\n");
    }
    return true;
}

bool CRecArchive::WriteBlock(std::span<tagCameraFrame, kRecMaxChannels> frames, const plat::SYSTEMTIME& time) {
    if (!m_file.IsOpen()) {
        return false;
    }
    tagRECTABLEENTRY540 entry;
    entry.time = time;
    std::vector<uint8_t> records;
    size_t k = 0;
    for (int c = 0; c < m_header.ChannelCount(); ++c) {
        if (!m_selection[static_cast<size_t>(c)]) {
            continue;
        }
        tagCameraFrame& f = frames[static_cast<size_t>(c)];
        if (f.bRepeated) {
            // The first block of a part has nothing in this file to point back at.
            if (m_nBlocks > 0) {
                entry.flags[k] = m_lastEntry.flags[k] | kRecFlagRepeated;
                entry.frameOffset[k] = m_lastEntry.frameOffset[k];
                entry.motionOffset[k] = m_lastEntry.motionOffset[k];
            }
            ++k;
            continue;
        }
        if ((f.dwFlags & kRecFlagPicture) && f.pCompressedHeader && f.pCompressed) {
            uint32_t flags = f.dwFlags & kPictureFlags;
            if (m_nCodec == kTagMjpg && m_nBlocks == 0) {
                flags |= kRecFlagFirstOfRun;
            }
            f.dwFlags = flags;
            entry.flags[k] = flags;
            entry.frameOffset[k] = m_nPosition + records.size();
            BITMAPINFOHEADER format = *f.pCompressedHeader;
            format.biSize = kBitmapInfoHeaderSize; // the block written is the 40 bytes held
            const uint32_t length = format.biSizeImage;
            records.push_back(kRecKindFrame);
            records.push_back(static_cast<uint8_t>(k));
            PutU32(records, kBitmapInfoHeaderSize);
            const size_t at = records.size();
            records.resize(at + kBitmapInfoHeaderSize);
            WriteLE(format, std::span<uint8_t, kBitmapInfoHeaderSize>(records.data() + at, kBitmapInfoHeaderSize));
            PutU32(records, length);
            records.insert(records.end(), f.pCompressed, f.pCompressed + length);
        }
        if (f.pMotion && f.nMotionSize >= 4) {
            entry.motionOffset[k] = m_nPosition + records.size();
            entry.flags[k] |= kRecFlagMotion;
            records.push_back(kRecKindMotion);
            records.push_back(static_cast<uint8_t>(k));
            records.insert(records.end(), f.pMotion, f.pMotion + f.nMotionSize);
        }
        ++k;
    }
    try {
        Write(records);
        const std::vector<uint8_t> bytes = EncodeRecTableEntry(entry, GetRecVersionLayout(kRecWriteVersion));
        m_table.GetFile().Write(bytes.data(), bytes.size());
    } catch (const plat::FileException& e) {
        return Fail(e);
    }
    if (m_nBlocks == 0) {
        m_header.start = time;
    }
    m_header.end = time;
    m_lastEntry = entry;
    m_bNewPart = false;
    ++m_nBlocks;
    return true;
}

bool CRecArchive::AddSound(int output, std::span<const uint8_t> bytes, const plat::SYSTEMTIME& time) {
    if (!m_file.IsOpen() || output < 0 || output >= kRecMaxChannels || bytes.empty()) {
        return false;
    }
    const uint64_t at = m_nPosition;
    std::vector<uint8_t> record;
    record.reserve(bytes.size() + 2);
    record.push_back(kRecKindSound);
    record.push_back(static_cast<uint8_t>(output));
    record.insert(record.end(), bytes.begin(), bytes.end());
    try {
        Write(record);
    } catch (const plat::FileException& e) {
        return Fail(e);
    }
    m_sound[static_cast<size_t>(output)].push_back({at, static_cast<uint32_t>(bytes.size()), time});
    return true;
}

bool CRecArchive::CheckSplit(uint32_t units) {
    if (units == 0 || !m_file.IsOpen()) {
        return true;
    }
    // Measured to the nearest half of a 1000th of the unit (512 KiB of 1000 MiB).
    if (m_nPosition + m_nPartUnitBytes / 2000 < uint64_t{units} * m_nPartUnitBytes) {
        return true;
    }
    if (!Close()) {
        return false;
    }
    ++m_nPart;
    m_strPartPath = MakePartPath(m_strPath, m_nPart);
    m_bNewPart = true;
    return Open(m_source);
}

void CRecArchive::Complete() {
    if (m_nBlocks > 0) {
        const RecVersionLayout layout = GetRecVersionLayout(kRecWriteVersion);
        RecSoundInfo info;
        info.rate = m_source.sampleRate;
        info.bits = m_source.bitsPerSample;
        std::vector<uint8_t> tables;
        for (size_t c = 0; c < kRecMaxChannels; ++c) {
            info.counts[c] = static_cast<uint32_t>(m_sound[c].size());
            for (const tagSOUNDTABLEENTRY540& e : m_sound[c]) {
                const std::vector<uint8_t> one = EncodeSoundTableEntry(e, layout);
                tables.insert(tables.end(), one.begin(), one.end());
            }
        }
        Write(tables);
        plat::File& table = m_table.GetFile();
        table.SeekToBegin();
        std::vector<uint8_t> chunk(layout.recEntryBytes * kTableCopyEntries);
        for (size_t n; (n = table.Read(chunk.data(), chunk.size())) > 0;) {
            Write(std::span<const uint8_t>(chunk.data(), n));
        }
        m_header.blockCount = m_nBlocks;
        m_header.closed = 1;
        std::vector<uint8_t> head = EncodeRecHeader(m_header, kRecWriteVersion);
        const std::vector<uint8_t> infoBytes = EncodeRecSoundInfo(info, kRecWriteVersion);
        head.insert(head.end(), infoBytes.begin(), infoBytes.end());
        m_file.Seek(0, plat::File::begin);
        m_file.Write(head.data(), head.size());
        m_file.Close();
    } else {
        m_file.Close();
        // A part begun by a split and never written to is not an archive part.
        if (m_nPart > 1 && !m_parts.empty() && m_parts.back() == m_strPartPath) {
            plat::DeleteFile(m_strPartPath);
            m_parts.pop_back();
        }
    }
    m_table.Discard();
    for (auto& t : m_sound) {
        t.clear();
    }
}

bool CRecArchive::Close() {
    if (!m_file.IsOpen()) {
        m_table.Discard();
        return true;
    }
    try {
        Complete();
    } catch (const plat::FileException& e) {
        return Fail(e);
    }
    return true;
}

void CRecArchive::DeleteParts() noexcept {
    m_file.Abort();
    m_table.Discard();
    for (const std::string& p : m_parts) {
        plat::DeleteFile(p);
    }
    m_parts.clear();
}
