/*
 * Turns decoded or already compressed pictures, motion data and sound into one archive file or a
 * numbered series of them. Open makes a part with its sink and writer; AddBlock then compresses a
 * raw picture in place inside the frame array, and WriteBlock stores that array's selected
 * channels as records plus one table entry. Offsets remembered from earlier blocks and silence
 * hold for one file, so Open clears them. CheckSplit chains Close and Open between blocks, while
 * the encoders live on across parts. File exceptions thrown while writing are kept in m_lastError
 * and become a false return.
 */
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
// Bits of a source entry that describe the picture itself; motion and
// repetition are decided anew for the archive.
constexpr uint32_t kPictureFlags = kRecFlagPicture | kRecFlagFirstOfRun | kRecFlagKey;

// Accepts 24-bit pictures with sides from 1 to 4096, so a negative height is refused. A 640 x 480
// picture needs a biSizeImage of at least 921600, which guarantees the bytes AddBlock hands to the
// encoder.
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

// A partUnitBytes of 0 selects the default unit. The part path is copied from m_strPath because
// the parameter has already been moved from; that relies on m_strPath being declared first.
CRecArchive::CRecArchive(std::string path, const std::array<bool, kRecMaxChannels>& selection, uint32_t codec,
                         int32_t quality, uint64_t partUnitBytes)
    : m_strPath(std::move(path)), m_selection(selection), m_nCodec(codec), m_nQuality(quality),
      m_nPartUnitBytes(partUnitBytes == 0 ? kPartUnitBytes : partUnitBytes), m_strPartPath(m_strPath) {}

// Defined here because the header only forward-declares CCompress, and destroying the encoder
// pointers needs the complete type.
CRecArchive::~CRecArchive() = default;

// Splits at the last dot: "a.kxa" with part 2 gives "a_part02.kxa". Part 1 keeps the plain path,
// since CheckSplit calls this only after raising the number.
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

bool CRecArchive::Open(const RecArchiveSourceInfo& source) {
    m_source = source;
    // The writer refers to the sink, so it goes first.
    m_pWriter.reset();
    m_pSink.reset();
    plat::FileException error;
    if (!m_file.Open(m_strPartPath, plat::File::modeCreate | plat::File::modeReadWrite, &error)) {
        return Fail(error);
    }
    // Listed before the header is written, so that DeleteParts also removes a part whose header
    // failed.
    m_parts.push_back(m_strPartPath);
    // Offsets of the previous part mean nothing in this file. The cleared flags also make each
    // channel's first picture here the start of a run.
    m_lastEntry = tagRECTABLEENTRY540{};
    m_silence = {};
    m_pSink = std::make_unique<CRecBufferedFileSink>(m_file);
    m_pWriter = std::make_unique<CRecWriter>(*m_pSink, kRecWriteVersion);
    RecFileHeader& header = m_pWriter->Header();
    const char* tag = m_nCodec == kTagMjpg ? "mjpg" : "0003";
    std::copy(tag, tag + 4, header.codec.begin());
    header.cameraCount = static_cast<uint8_t>(std::clamp(source.cameraCount, 0, 255));
    // Names are packed by output: with channels 0 and 2 selected, channel 2's name lands in slot
    // 1.
    size_t slot = 0;
    for (int c = 0; c < header.ChannelCount(); ++c) {
        if (m_selection[static_cast<size_t>(c)]) {
            header.cameraNames[slot++] = source.cameraNames[static_cast<size_t>(c)].substr(0, kRecCameraNameBytes - 1);
        }
    }
    try {
        // The created header goes to the file at once: a part that cannot be
        // written at all fails to open.
        m_pWriter->Begin();
        m_pSink->WriteOut();
    } catch (const plat::FileException& e) {
        return Fail(e);
    }
    return true;
}

// Three encoders are shared by size, not by channel: 320 x 240 uses slot 0, 640 x 240 slot 1 and
// 640 x 480 slot 2. A different format in the same slot replaces the encoder, and `created` tells
// the caller that a new run begins.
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
    // Cleared first, so that each early return below leaves a frame whose picture WriteBlock
    // skips.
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
        // Allocated with the C functions because the frame's buffers are released with free. The
        // old buffers stay in place until both new ones are filled.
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
        // The data may be borrowed from elsewhere, hence the ownership check; the header is freed
        // regardless.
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
    if (!m_file.IsOpen() || !m_pWriter) {
        return false;
    }
    CRecWriter& w = *m_pWriter;
    const bool firstOfPart = w.BlockCount() == 0;
    tagRECTABLEENTRY540 entry;
    entry.time = time;
    try {
        // k is the output number and c the source channel. k advances for every selected channel,
        // with or without a picture, so an output keeps its place in all entries.
        size_t k = 0;
        for (int c = 0; c < w.Header().ChannelCount(); ++c) {
            if (!m_selection[static_cast<size_t>(c)]) {
                continue;
            }
            tagCameraFrame& f = frames[static_cast<size_t>(c)];
            const auto out = static_cast<uint8_t>(k);
            if (f.bRepeated) {
                // The first block of a part has nothing in this file to point back at.
                if (!firstOfPart) {
                    // No record is written. If the last picture lies at offset 5000, this entry
                    // points at 5000 too, and a further repeat copies it from this entry in turn.
                    entry.flags[k] = m_lastEntry.flags[k] | kRecFlagRepeated;
                    entry.frameOffset[k] = m_lastEntry.frameOffset[k];
                    entry.motionOffset[k] = m_lastEntry.motionOffset[k];
                }
                ++k;
                continue;
            }
            if ((f.dwFlags & kRecFlagPicture) && f.pCompressedHeader && f.pCompressed) {
                uint32_t flags = f.dwFlags & kPictureFlags;
                if (m_nCodec == kTagMjpg && firstOfPart) {
                    flags |= kRecFlagFirstOfRun;
                }
                // A channel without a picture in the block before begins a new
                // run here, however the picture came (copied or compressed again).
                if ((m_lastEntry.flags[k] & kRecFlagPicture) == 0) {
                    flags |= kRecFlagFirstOfRun;
                }
                f.dwFlags = flags;
                // The record carries the 40 bytes and the data held, whatever
                // sizes a source header claimed.
                BITMAPINFOHEADER header = *f.pCompressedHeader;
                header.biSize = kBitmapInfoHeaderSize;
                std::array<uint8_t, kBitmapInfoHeaderSize> format{};
                WriteLE(header, std::span<uint8_t, kBitmapInfoHeaderSize>(format));
                entry.frameOffset[k] = w.AddFrame(out, format, std::span<const uint8_t>(f.pCompressed, header.biSizeImage));
                entry.flags[k] = flags;
            }
            // Independent of the picture: motion is stored even when the channel's picture was
            // dropped.
            if (f.pMotion && f.nMotionSize >= 4) {
                entry.motionOffset[k] = w.AddMotion(out, std::span<const uint8_t>(f.pMotion, f.nMotionSize));
                entry.flags[k] |= kRecFlagMotion;
            }
            ++k;
        }
        w.AddBlock(entry);
    } catch (const plat::FileException& e) {
        return Fail(e);
    }
    // Remembered only once the entry was accepted, as the next block's repeats and run starts are
    // judged by it.
    m_lastEntry = entry;
    m_bNewPart = false;
    return true;
}

bool CRecArchive::AddSound(int output, std::span<const uint8_t> bytes, const plat::SYSTEMTIME& time) {
    if (!m_file.IsOpen() || !m_pWriter || output < 0 || output >= kRecMaxChannels || bytes.empty()) {
        return false;
    }
    try {
        m_pWriter->AddSound(static_cast<uint8_t>(output), bytes, time);
    } catch (const plat::FileException& e) {
        return Fail(e);
    }
    return true;
}

bool CRecArchive::AddSilence(int output, std::span<const uint8_t> bytes, const plat::SYSTEMTIME& time) {
    if (!m_file.IsOpen() || !m_pWriter || output < 0 || output >= kRecMaxChannels || bytes.empty()) {
        return false;
    }
    SilenceRecord& record = m_silence[static_cast<size_t>(output)];
    try {
        // A stored piece serves any later one of the same value that is no longer: after 8000
        // bytes, a piece of 4000 reuses the offset with length 4000, while 16000 writes a new
        // record that replaces the remembered one. bytes[0] stands for the whole piece.
        if (record.length < bytes.size() || record.value != bytes[0]) {
            record.offset = m_pWriter->AddSound(static_cast<uint8_t>(output), bytes, time);
            record.length = static_cast<uint32_t>(bytes.size());
            record.value = bytes[0];
        } else {
            m_pWriter->AddSoundEntry(static_cast<uint8_t>(output),
                                     {record.offset, static_cast<uint32_t>(bytes.size()), time});
        }
    } catch (const plat::FileException& e) {
        return Fail(e);
    }
    return true;
}

bool CRecArchive::CheckSplit(uint32_t units) {
    // Zero units means the archive is not split.
    if (units == 0 || !m_file.IsOpen() || !m_pWriter) {
        return true;
    }
    // Measured to the nearest half of a 1000th of the unit (512 KiB of 1000 MiB).
    if (m_pWriter->Position() + m_nPartUnitBytes / 2000 < uint64_t{units} * m_nPartUnitBytes) {
        return true;
    }
    // Must precede the new number and path, because Complete uses both to decide whether the part
    // ending now is removed.
    if (!Close()) {
        return false;
    }
    ++m_nPart;
    m_strPartPath = MakePartPath(m_strPath, m_nPart);
    m_bNewPart = true;
    return Open(m_source);
}

void CRecArchive::Complete() {
    // Taken before the writer is reset, after which Blocks() would return 0.
    const uint32_t blocks = Blocks();
    if (blocks > 0) {
        // Rate and width of the sound as it was copied from the source.
        m_pWriter->SoundInfo().rate = m_source.sampleRate;
        m_pWriter->SoundInfo().bits = m_source.bitsPerSample;
        // Readers look at the closed flag only: one block is a readable part.
        m_pWriter->Complete(1);
    }
    // Buffered records must reach the file before it closes. If this throws, the file stays open
    // and listed for DeleteParts.
    m_pSink->WriteOut();
    m_file.Close();
    m_pWriter.reset();
    m_pSink.reset();
    // A part begun by a split and never written to is not an archive part.
    if (blocks == 0 && m_nPart > 1 && !m_parts.empty() && m_parts.back() == m_strPartPath) {
        plat::DeleteFile(m_strPartPath);
        m_parts.pop_back();
    }
}

bool CRecArchive::Close() {
    if (!m_file.IsOpen()) {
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
    // Dropped without completing or an explicit WriteOut, since the files are about to be deleted.
    // Clearing the list at the end makes a second call delete nothing.
    m_pWriter.reset();
    m_pSink.reset();
    m_file.Abort();
    for (const std::string& p : m_parts) {
        plat::DeleteFile(p);
    }
    m_parts.clear();
}
