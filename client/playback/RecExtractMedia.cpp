/*
 * Reads pictures, motion rectangles and sound out of recording files by play position. Public
 * calls check the channel where they take one, hold the manager's lock, let EnsureOpen switch to
 * the file of the position and read the block's table entry, then follow the offsets in that entry
 * to the record. The open file, its layout, the decoders and the last shown positions are shared
 * by these calls, so the lock must cover the whole path from opening to reading. Sound is
 * addressed by time instead: a time becomes a byte position in the channel's stream, which may run
 * on into the next file. A record that fails a check gives an empty result, and failed reads are
 * also logged.
 */
#include "client/playback/RecExtract.h"

#include "client/recording/RecBytes.h"
#include "client/recording/RecManager.h"
#include "client/video/CameraFrame.h"
#include "client/video/Decompress.h"
#include "client/video/MergeMotionRects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace recbytes;

namespace {

// Pictures larger than this are not ours (the recorder's largest is 704 x 480).
constexpr int32_t kMaxPictureSide = 4096;
// Far beyond a real picture, yet small enough that adding to or subtracting such values stays well
// inside int32_t.
constexpr int32_t kMaxMotionCoordinate = 1 << 20;

// The format of old frame records that carry none: MJPEG 320 x 240 with the
// OpenDML extension.
std::vector<uint8_t> DefaultFormat() {
    // 68 bytes are the 40 byte bitmap header plus seven 32 bit values of extension, which the loop
    // below stores at offsets 40 to 64.
    std::vector<uint8_t> f(68, 0);
    plat::StoreU32(f.data() + 0, 68);
    plat::StoreU32(f.data() + 4, 320);
    plat::StoreU32(f.data() + 8, 240);
    plat::StoreU16(f.data() + 12, 1);
    plat::StoreU16(f.data() + 14, 24);
    plat::StoreU32(f.data() + 16, MakeFourCC('M', 'J', 'P', 'G'));
    // Only a placeholder for the image size: GetFrame replaces it by the length of the data
    // actually read.
    plat::StoreU32(f.data() + 20, 188416);
    const uint32_t ext[] = {44, 24, 0, 2, 8, 2, 1};
    for (size_t i = 0; i < 7; ++i) {
        plat::StoreU32(f.data() + 40 + 4 * i, ext[i]);
    }
    return f;
}

// Turns the time key into milliseconds, the unit in which CopySound measures the distance from the
// start of the sound.
uint64_t Ms(const plat::SYSTEMTIME& t) {
    return RecTimeKey(t) / 10000;
}

// A motion record as ReadMotion gives it: u32 count, then the rectangles.
// Rectangles live in 320 x 240 space; a file's wilder values are held where
// growing and merging them cannot overflow.
void ParseMotionRects(const std::vector<uint8_t>& data, std::vector<CRect>& rects) {
    // The stored value is unsigned, so it is cast to signed before clamping; a stored 0xFFFFFFFF
    // becomes -1 and not the upper limit.
    auto coordinate = [](const uint8_t* p) {
        return std::clamp(static_cast<int32_t>(plat::LoadU32(p)), -kMaxMotionCoordinate, kMaxMotionCoordinate);
    };
    // The count is not checked against the size of data here. The caller must pass a buffer of at
    // least 4 + 16 * count bytes, which ReadMotion makes sure of: two rectangles take 36 bytes and
    // start at offsets 4 and 20.
    const uint32_t count = plat::LoadU32(data.data());
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = data.data() + 4 + 16 * size_t{i};
        rects.emplace_back(coordinate(r), coordinate(r + 4), coordinate(r + 8), coordinate(r + 12));
    }
}

} // namespace

// Must be called with the manager's lock held, before anything looks at m_layout or m_open. An
// invalid position is replaced by the first one, which the caller sees through the reference;
// callers that must not be moved test ValidPosition first.
bool CRecExtract::EnsureOpen(CPlayPosition& pos, tagRECTABLEENTRY540& entry) {
    if (!ValidPosition(pos)) {
        SetToFirst(pos);
        if (!ValidPosition(pos)) {
            return false;
        }
    }
    // Both the file and the recording must match for the open file to be kept, so blocks of one
    // file are read without reopening it.
    if (pos.GetFile() != m_pOpenFile || pos.GetRecording() != m_pOpenRecording) {
        if (!OpenFileNoLock(pos.GetRecording(), pos.GetFile())) {
            return false;
        }
        m_bFileSwitched = true;
    }
    return ReadRecordEntry(static_cast<uint32_t>(pos.GetBlock()), entry);
}

// Moves at past the bytes that precede a record's content. From version 510 on there are two, the
// kind and the channel, and both must match what the table entry promised; older files have one
// byte, which is skipped unread. On failure at stays where it was.
bool CRecExtract::SkipRecordPrefix(uint8_t kind, int channel, uint64_t& at) {
    if (m_layout.version.version < 510) {
        at += 1; // the channel only
        return true;
    }
    uint8_t prefix[2];
    if (!m_open.source->ReadAt(at, prefix, 2)) {
        LogFileError(5, m_pOpenFile->m_strPath, m_open.source->LastOsError());
        return false;
    }
    // The read itself worked, so a mismatch is refused without a log entry.
    if (prefix[0] != kind || prefix[1] != channel) {
        return false;
    }
    at += 2;
    return true;
}

// Walks one frame record in stored order: prefix, format length and format where present, data
// length, data. Each length is checked before it is used to size a buffer or move on. Needs the
// file of entry to be open. After a failure out may be partly filled and must not be used.
bool CRecExtract::SeekToFrame(int channel, const tagRECTABLEENTRY540& entry, FrameData& out,
                              bool formatMustFit, bool readData) {
    const size_t c = static_cast<size_t>(channel);
    uint64_t at = entry.frameOffset[c];
    const uint64_t length = m_layout.fileLength;
    IRecByteSource& src = *m_open.source;
    const int v = m_layout.version.version;
    // For failed reads only; records whose contents do not add up return false without logging.
    auto fail = [&]() {
        LogFileError(5, m_pOpenFile->m_strPath, m_open.source->LastOsError());
        return false;
    };
    if (at == 0 || at >= length || !SkipRecordPrefix(kRecKindFrame, channel, at)) {
        return false;
    }
    // Before version 540 just the first frame of a run carries a format. In the others the data
    // length follows the prefix directly, so reading a format length there would take the wrong
    // four bytes.
    bool useDefault = v < 540 && (entry.flags[c] & kRecFlagFirstOfRun) == 0;
    uint8_t u32[4];
    if (!useDefault) {
        if (!src.ReadAt(at, u32, 4)) {
            return fail();
        }
        at += 4;
        const uint32_t f = plat::LoadU32(u32);
        if (f == 0) {
            return false;
        }
        // The upper limit is tested first, so at + f is a sum of a file position and a small
        // number and cannot wrap.
        if (f <= kRecMaxFormatBytes) {
            if (f < kBitmapInfoHeaderSize || at + f > length) {
                return false; // too short to describe a picture, or past the end
            }
            out.format.resize(f);
            if (!src.ReadAt(at, out.format.data(), f)) {
                return fail();
            }
            at += f;
        } else if (formatMustFit) {
            return false;
        } else {
            // Nothing beyond the length field is skipped in this case: the data length is taken
            // from the four bytes right after it.
            useDefault = true;
        }
    }
    if (useDefault) {
        out.format = DefaultFormat();
    }
    if (!src.ReadAt(at, u32, 4)) {
        return fail();
    }
    at += 4;
    const uint32_t d = plat::LoadU32(u32);
    // An empty picture counts as a failure too, so a successful call always has dataSize above 0.
    if (d == 0 || d > kRecMaxFrameBytes || at + d > length) {
        return false;
    }
    // The format holds at least 40 bytes here, either by the check on f or because it is the 68
    // byte default.
    out.header =
        ReadBitmapInfoHeaderLE(std::span<const uint8_t, kBitmapInfoHeaderSize>(out.format.data(), 40));
    // A picture of no rows (or of "negative" rows) has no size: its pixel
    // count would wrap.
    if (out.header.biWidth <= 0 || out.header.biWidth > kMaxPictureSide || out.header.biHeight <= 0 ||
        out.header.biHeight > kMaxPictureSide) {
        return false;
    }
    out.dataAt = at;
    out.dataSize = d;
    out.flags = entry.flags[c];
    // Callers with a buffer of their own stop here and read dataSize bytes at dataAt themselves,
    // as GetCompressedFrame does.
    if (!readData) {
        out.data.clear();
        return true;
    }
    out.data.resize(d);
    if (!src.ReadAt(at, out.data.data(), d)) {
        return fail();
    }
    return true;
}

// Walks back from the block of pos to the nearest key picture, within the same file. With a key at
// block 5 and pictures at 6 and 7, a start at 7 ends at 5; if block 6 had no picture, the search
// would fail there. entry must already be the one of pos. Both are changed on success only.
bool CRecExtract::FindKeyFrame(int channel, CPlayPosition& pos, tagRECTABLEENTRY540& entry) {
    const size_t c = static_cast<size_t>(channel);
    tagRECTABLEENTRY540 e = entry;
    for (int b = pos.GetBlock(); b >= 0; --b) {
        // The starting block's entry came in with the call, so only earlier blocks are read.
        if (b != pos.GetBlock() && !ReadRecordEntry(static_cast<uint32_t>(b), e)) {
            return false;
        }
        if ((e.flags[c] & kRecFlagPicture) == 0) {
            return false; // the run ends without a key picture
        }
        if (e.flags[c] & kRecFlagKey) {
            pos.Set(pos.GetRecording(), pos.GetFile(), b);
            entry = e;
            return true;
        }
    }
    return false;
}

// Returns a bitmap header followed directly by the pixels, or nothing on failure. Each channel
// keeps its own decoder from call to call, and it is replaced only when the picture format
// changes.
std::vector<uint8_t> CRecExtract::DecodeFrame(int channel, FrameData& frame) {
    const size_t c = static_cast<size_t>(channel);
    std::unique_ptr<CDecompress>& decoder = m_decoders[c];
    if (decoder && !decoder->IsSameFormat(frame.header)) {
        decoder.reset();
    }
    if (!decoder) {
        decoder = std::make_unique<CDecompress>(frame.header);
    }
    if (!decoder->IsOpen()) {
        return {};
    }
    BITMAPINFOHEADER outHeader = decoder->GetOutHeaderTemplate();
    std::vector<uint8_t> picture;
    try {
        picture.resize(kBitmapInfoHeaderSize + outHeader.biSizeImage);
    } catch (const std::bad_alloc&) {
        return {}; // the caller only ever sees "no picture"
    }
    const std::span<uint8_t> pixels(picture.data() + kBitmapInfoHeaderSize, outHeader.biSizeImage);
    // The decoder is told whether this is a key picture. A result other than 0 means failure, and
    // then the half filled buffer is dropped.
    if (decoder->Decompress(&frame.header, frame.data, &outHeader, pixels,
                            (frame.flags & kRecFlagKey) != 0) != 0) {
        return {};
    }
    WriteLE(outHeader, std::span<uint8_t, kBitmapInfoHeaderSize>(picture.data(), kBitmapInfoHeaderSize));
    return picture;
}

// With format null the picture comes back decoded; otherwise the compressed bytes are returned and
// format receives their description. An empty result means no picture. stepToKey moves pos back to
// the key picture that is actually delivered.
std::vector<uint8_t> CRecExtract::GetFrame(int channel, CPlayPosition& pos, bool stepToKey,
                                           std::vector<uint8_t>* format) {
    if (format) {
        format->clear();
    }
    if (channel < 0 || channel >= kRecMaxChannels) {
        return {};
    }
    std::lock_guard guard(m_manager.GetLock());
    tagRECTABLEENTRY540 entry;
    // The flag can be tested only after EnsureOpen has filled entry, so the order matters.
    if (!EnsureOpen(pos, entry) || (entry.flags[static_cast<size_t>(channel)] & kRecFlagPicture) == 0) {
        return {};
    }
    if (stepToKey) {
        CPlayPosition key = pos;
        if (!FindKeyFrame(channel, key, entry)) {
            return {};
        }
        pos = key;
    }
    FrameData frame;
    if (!SeekToFrame(channel, entry, frame, false)) {
        return {};
    }
    // The size in the stored header need not match the record, so the number of bytes really read
    // goes to the decoder.
    frame.header.biSizeImage = static_cast<uint32_t>(frame.data.size());
    // Set before decoding, so the position is remembered even if the picture then cannot be
    // decoded.
    m_lastFrame[static_cast<size_t>(channel)] = pos;
    if (!format) {
        return DecodeFrame(channel, frame);
    }
    // The returned format says how long the data is.
    plat::StoreU32(frame.format.data() + 20, frame.header.biSizeImage);
    *format = std::move(frame.format);
    return std::move(frame.data);
}

// Hands the compressed picture over in malloc'ed memory that frame then owns. dwFlags of 0 after
// the call means nothing was delivered, and in that case the buffers frame held before are left as
// they were.
void CRecExtract::GetCompressedFrame(int channel, CPlayPosition pos, tagCameraFrame& frame) {
    if (channel < 0 || channel >= kRecMaxChannels) {
        return;
    }
    std::lock_guard guard(m_manager.GetLock());
    frame.dwFlags = 0;
    tagRECTABLEENTRY540 entry;
    // The version belongs to the open file, so it is valid to test only once EnsureOpen has
    // switched to the right one.
    if (!EnsureOpen(pos, entry) || m_layout.version.version < 540 ||
        (entry.flags[static_cast<size_t>(channel)] & kRecFlagPicture) == 0) {
        return;
    }
    FrameData data;
    if (!SeekToFrame(channel, entry, data, true, false) || data.header.biSizeImage != data.dataSize) {
        return; // a record whose length disagrees with its format is not taken over
    }
    auto* header = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
    // Read straight into the record's own buffer: an archive copy moves each
    // picture once on its way from file to file.
    auto* bytes = static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(data.dataSize, 1)));
    // Three failures share this exit. Only when both allocations worked was it the read that
    // failed, and only that is logged as a file error; freeing a null pointer does nothing.
    if (!header || !bytes || !m_open.source->ReadAt(data.dataAt, bytes, data.dataSize)) {
        if (header && bytes) {
            LogFileError(5, m_pOpenFile->m_strPath, m_open.source->LastOsError());
        }
        std::free(header);
        std::free(bytes);
        return;
    }
    *header = data.header;
    // Whether the picture is new is the caller's judgement; the record only
    // learns that it owns these bytes.
    if (frame.bOwnsCompressed) {
        std::free(frame.pCompressed);
    }
    // The old header is freed whether or not the bytes were owned, so it must be null or come from
    // malloc or calloc.
    std::free(frame.pCompressedHeader);
    frame.pCompressedHeader = header;
    frame.pCompressed = bytes;
    frame.bOwnsCompressed = true;
    frame.dwFlags = entry.flags[static_cast<size_t>(channel)];
    m_lastFrame[static_cast<size_t>(channel)] = pos;
}

// Fills out with the count and the raw rectangles, 16 bytes each. A record with a count of 0
// succeeds with 4 bytes, which keeps it apart from a block that has no motion record.
bool CRecExtract::ReadMotion(int channel, const tagRECTABLEENTRY540& entry, std::vector<uint8_t>& out) {
    const size_t c = static_cast<size_t>(channel);
    if ((entry.flags[c] & kRecFlagMotion) == 0) {
        return false;
    }
    uint64_t at = entry.motionOffset[c];
    const uint64_t length = m_layout.fileLength;
    IRecByteSource& src = *m_open.source;
    if (at == 0 || at >= length || !SkipRecordPrefix(kRecKindMotion, channel, at)) {
        return false;
    }
    uint8_t u32[4];
    if (!src.ReadAt(at, u32, 4)) {
        LogFileError(5, m_pOpenFile->m_strPath, m_open.source->LastOsError());
        return false;
    }
    // Held in 64 bits so that count * 16 cannot wrap: the largest 32 bit count gives just under 64
    // GB, which the check against the file length then refuses.
    const uint64_t count = plat::LoadU32(u32);
    if (at + 4 + count * 16 > length) {
        return false;
    }
    out.resize(static_cast<size_t>(4 + count * 16));
    std::memcpy(out.data(), u32, 4);
    if (count > 0 && !src.ReadAt(at + 4, out.data() + 4, static_cast<size_t>(count * 16))) {
        LogFileError(5, m_pOpenFile->m_strPath, m_open.source->LastOsError());
        out.clear();
        return false;
    }
    return true;
}

// Returns the size of out: 0 when there is no motion record, otherwise at least the 4 bytes of the
// count.
uint32_t CRecExtract::GetMotionData(int channel, CPlayPosition pos, std::vector<uint8_t>& out) {
    out.clear();
    if (channel < 0 || channel >= kRecMaxChannels) {
        return 0;
    }
    std::lock_guard guard(m_manager.GetLock());
    tagRECTABLEENTRY540 entry;
    if (!EnsureOpen(pos, entry) || !ReadMotion(channel, entry, out)) {
        out.clear();
        return 0;
    }
    return static_cast<uint32_t>(out.size());
}

// Only a merge value of 1 joins rectangles; other values return them as recorded.
void CRecExtract::GetMotionRects(int channel, CPlayPosition pos, std::vector<CRect>& rects, int merge) {
    rects.clear();
    std::vector<uint8_t> data;
    if (GetMotionData(channel, pos, data) == 0) {
        return;
    }
    ParseMotionRects(data, rects);
    // Merged outside the lock: it can take a while for many rectangles.
    if (merge == 1 && rects.size() > 1) {
        MergeMotionRects(rects);
    }
}

bool CRecExtract::GetPositionEntry(CPlayPosition pos, tagRECTABLEENTRY540& entry) {
    std::lock_guard guard(m_manager.GetLock());
    // Without the first test EnsureOpen would answer for the first recorded block instead of
    // reporting failure.
    return ValidPosition(pos) && EnsureOpen(pos, entry);
}

// Reads the entry and the motion of a block under one lock, which saves a second lookup of the
// entry. The result tells only whether the entry was read: a block without motion gives true and
// no rectangles.
bool CRecExtract::GetPositionMotion(int channel, CPlayPosition pos, tagRECTABLEENTRY540& entry,
                                    std::vector<CRect>& rects) {
    rects.clear();
    if (channel < 0 || channel >= kRecMaxChannels) {
        return false;
    }
    std::lock_guard guard(m_manager.GetLock());
    if (!ValidPosition(pos) || !EnsureOpen(pos, entry)) {
        return false;
    }
    std::vector<uint8_t> data;
    if (ReadMotion(channel, entry, data)) {
        ParseMotionRects(data, rects);
    }
    return true;
}

// --- Sound ---

bool CRecExtract::HasSound(int channel) {
    // CopySound, GetSoundAt and GetSoundSpan call this with the lock already held, so the lock
    // must let the same thread take it again.
    std::lock_guard guard(m_manager.GetLock());
    return channel >= 0 && channel < kRecMaxChannels && m_pOpenFile &&
           m_open.soundBytes[static_cast<size_t>(channel)] > 0;
}

uint32_t CRecExtract::GetSampleRate() {
    std::lock_guard guard(m_manager.GetLock());
    return SampleRateOf(m_layout.soundInfo);
}

uint32_t CRecExtract::GetBitsPerSample() {
    std::lock_guard guard(m_manager.GetLock());
    return BitsPerSampleOf(m_layout.soundInfo);
}

uint32_t CRecExtract::GetBytesPerSecond() {
    std::lock_guard guard(m_manager.GetLock());
    return BytesPerSecondNoLock();
}

uint32_t CRecExtract::BytesPerSecondNoLock() const {
    return BytesPerSecondOf(m_layout.soundInfo);
}

// May return fewer bytes than asked near the end of the companion file; a read that throws is
// logged and counts as 0 bytes.
uint32_t CRecExtract::ReadCompanionSound(uint64_t position, uint8_t* buffer, uint32_t length) {
    uint32_t copied = 0;
    try {
        m_open.companion.Seek(static_cast<int64_t>(position), plat::File::begin);
        copied = m_open.companion.Read(buffer, length);
    } catch (const plat::FileException& e) {
        LogFileError(11, m_open.companion.GetFilePath(), e.m_lOsError);
        return 0;
    }
    return copied;
}

// Treats the channel's sound entries as one continuous stream and copies from byte position on.
// With three entries of 1000 bytes, position 1500 and length 800, the first is skipped, 500 bytes
// come from the second and 300 from the third. f may be the open file or the next one.
uint32_t CRecExtract::ReadSoundStream(OpenedFile& f, int channel, uint64_t position, uint8_t* buffer,
                                      uint32_t length) {
    const uint32_t prefix = f.layout.version.soundPrefixBytes;
    uint64_t before = 0;
    uint32_t copied = 0;
    for (const tagSOUNDTABLEENTRY540& e : f.sound[static_cast<size_t>(channel)]) {
        if (copied == length) {
            break;
        }
        // before is the stream position at which the current entry begins, so this entry ends at
        // or before the wanted byte.
        if (before + e.length <= position) {
            before += e.length;
            continue;
        }
        // Above 0 just for the entry in which the copy starts; the ones after it are read from
        // their beginning.
        const uint64_t inEntry = position > before ? position - before : 0;
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(length - copied, e.length - inEntry));
        // An offset near 2^64 would wrap round to the header: it fails instead.
        const uint64_t length64 = f.layout.fileLength;
        const bool inFile = e.offset <= length64 && prefix + inEntry <= length64 - e.offset;
        const uint64_t at = inFile ? e.offset + prefix + inEntry : length64;
        // Stops at the first entry that cannot be read and keeps what was copied so far, so the
        // caller gets a shorter piece without a hole in it.
        if (!inFile || count > length64 - at || !f.source->ReadAt(at, buffer + copied, count)) {
            LogFileError(12, f.file.GetFilePath(), f.source->LastOsError());
            break;
        }
        copied += count;
        before += e.length;
    }
    return copied;
}

// length is the room in buffer on entry and the number of bytes copied on return, 0 on failure.
// Needs the lock held and the right file open.
bool CRecExtract::CopySound(int channel, uint64_t timeMs, uint8_t* buffer, uint32_t& length,
                            bool needNextEntries) {
    const size_t c = static_cast<size_t>(channel);
    if (!HasSound(channel) || !buffer) {
        length = 0;
        return false;
    }
    const bool companion = m_layout.version.soundInCompanion;
    // The companion records no time: its stream starts with the file.
    const uint64_t firstMs = companion ? Ms(m_layout.header.start) : Ms(m_open.sound[c].front().time);
    const uint64_t elapsed = timeMs > firstMs ? timeMs - firstMs : 0;
    // At 8000 bytes per second, a time 2500 ms after the start gives byte 20000. Times before the
    // start are held at byte 0.
    const uint64_t p = elapsed * BytesPerSecondNoLock() / 1000;
    const uint64_t total = m_open.soundBytes[c];
    uint32_t copied = 0;
    if (p < total) {
        // A piece is cut at the end of this file and not continued from the next one in the same
        // call; a later time gets the rest.
        length = static_cast<uint32_t>(std::min<uint64_t>(length, total - p));
        copied = companion ? ReadCompanionSound(p, buffer, length)
                           : ReadSoundStream(m_open, channel, p, buffer, length);
    } else if (!companion) {
        // The position lies past this file's sound, so the excess is looked up in the first
        // m_nextLeadIn bytes of the next file. With 100000 bytes here, position 100400 becomes
        // byte 400 there, and a lead-in of 1000 leaves at most 600 bytes to copy.
        const uint64_t q = p - total;
        const bool nextUsable = m_bNextOpen && (!needNextEntries || !m_next.sound[c].empty());
        if (nextUsable && q < m_nextLeadIn[c]) {
            length = static_cast<uint32_t>(std::min<uint64_t>(length, m_nextLeadIn[c] - q));
            copied = ReadSoundStream(m_next, channel, q, buffer, length);
        }
    }
    length = copied;
    return copied > 0;
}

// Works on the file that is open now and opens none. The block's time is handed back in time and
// also decides where the sound is read.
bool CRecExtract::GetSoundAt(int channel, int block, uint8_t* buffer, uint32_t& length,
                             plat::SYSTEMTIME& time) {
    if (channel < 0 || channel >= kRecMaxChannels) {
        length = 0;
        return false;
    }
    std::lock_guard guard(m_manager.GetLock());
    if (!HasSound(channel) || !GetBlockTimeNoLock(time, block, 0)) {
        length = 0;
        return false;
    }
    return CopySound(channel, Ms(time), buffer, length, false);
}

bool CRecExtract::GetSoundRange(int channel, CPlayPosition pos, uint8_t* buffer, uint32_t& length,
                                plat::SYSTEMTIME t) {
    if (channel < 0 || channel >= kRecMaxChannels) {
        length = 0;
        return false;
    }
    std::lock_guard guard(m_manager.GetLock());
    tagRECTABLEENTRY540 entry;
    // pos only selects the file; where in its sound to start is decided by t.
    if (!EnsureOpen(pos, entry)) {
        length = 0;
        return false;
    }
    return CopySound(channel, Ms(t), buffer, length, true);
}

bool CRecExtract::GetSoundSpan(int channel, CPlayPosition pos, plat::SYSTEMTIME& first, uint64_t& lengthMs) {
    if (channel < 0 || channel >= kRecMaxChannels) {
        return false;
    }
    std::lock_guard guard(m_manager.GetLock());
    tagRECTABLEENTRY540 entry;
    // HasSound asks about the open file, so it has to come after EnsureOpen.
    if (!EnsureOpen(pos, entry) || !HasSound(channel)) {
        return false;
    }
    const size_t c = static_cast<size_t>(channel);
    const uint32_t perSecond = BytesPerSecondNoLock();
    if (perSecond == 0) {
        return false;
    }
    // The companion records no time: its stream starts with the file.
    first = m_layout.version.soundInCompanion ? m_layout.header.start : m_open.sound[c].front().time;
    // 80000 bytes at 8000 bytes per second give 10000 ms. The test for a rate of 0 above keeps
    // this division valid.
    lengthMs = m_open.soundBytes[c] * 1000 / perSecond;
    return true;
}
