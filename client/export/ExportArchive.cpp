#include "client/export/ExportArchive.h"

#include "client/core/SystemTimeUtils.h"
#include "client/export/ExportReading.h"
#include "client/export/ExportSound.h"
#include "client/export/ExportState.h"
#include "client/playback/RecExtract.h"
#include "client/recording/RecArchive.h"
#include "client/video/CameraFrame.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using Frames = std::array<tagCameraFrame, kRecMaxChannels>;

// 48000 Hz of 32-bit samples: far beyond the 16000 Hz, 16-bit of the capture.
constexpr uint32_t kMaxSoundBytesPerSecond = 192000;

// Gives the record a copy of a decoded picture (40-byte header, pixels); the
// header's image size becomes the number of pixel bytes held.
void TakePicture(tagCameraFrame& f, const std::vector<uint8_t>& picture) {
    if (picture.size() <= kBitmapInfoHeaderSize) {
        return;
    }
    auto* header = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
    const size_t n = picture.size() - kBitmapInfoHeaderSize;
    auto* pixels = static_cast<uint8_t*>(std::malloc(n));
    if (!header || !pixels) {
        std::free(header);
        std::free(pixels);
        return;
    }
    *header = ReadBitmapInfoHeaderLE(std::span<const uint8_t, kBitmapInfoHeaderSize>(picture.data(), kBitmapInfoHeaderSize));
    header->biSizeImage = static_cast<uint32_t>(n);
    std::memcpy(pixels, picture.data() + kBitmapInfoHeaderSize, n);
    f.pHeader = header;
    f.pPixels = pixels;
}

void TakeMotion(tagCameraFrame& f, const std::vector<uint8_t>& motion) {
    if (motion.size() < 4) {
        return;
    }
    f.pMotion = static_cast<uint8_t*>(std::malloc(motion.size()));
    if (f.pMotion) {
        std::memcpy(f.pMotion, motion.data(), motion.size());
        f.nMotionSize = static_cast<uint32_t>(motion.size());
    }
}

void ClearFrames(Frames& frames) {
    for (tagCameraFrame& f : frames) {
        f.Clear();
    }
}

// Where one selected channel's sound stands in the archive: the time up to
// which its stream is written. Unset until the channel first has sound.
struct SoundClock {
    bool started = false;
    plat::SYSTEMTIME time{};
};
using SoundClocks = std::array<SoundClock, kRecMaxChannels>;

// The format of the part's sound, from the file the archive was opened on.
struct PartSound {
    uint32_t rate = 0;
    uint32_t bits = 0;
    uint32_t BytesPerSecond() const { return rate * bits / 8; }
};

// The longest silence one sound-table entry stands for.
constexpr int64_t kSilencePieceMs = 60000;

// Silence from the clock up to target. The archive writes a piece once and
// points further entries at it, so a long gap (hours between recordings)
// keeps the later sound at its time at the cost of table entries only.
void WriteSilence(CRecArchive& archive, int output, SoundClock& clock, const plat::SYSTEMTIME& target,
                  const PartSound& part) {
    while (CompareSystemTime(clock.time, target) < 0) {
        const int64_t ms = std::min<int64_t>(
            SystemTimeSpan(target, clock.time) / static_cast<int64_t>(plat::kFileTimeTicksPerMs), kSilencePieceMs);
        const uint64_t samples = static_cast<uint64_t>(ms) * part.rate / 1000;
        if (samples == 0) {
            return;
        }
        archive.AddSilence(output, RecordedSilence(samples, part.bits), clock.time);
        clock.time = SystemTimeAddMs(clock.time, double(samples) * 1000.0 / part.rate);
    }
}

// The sound of one channel due at this block, found by time: the reader's
// stream of a file begins at its first sound, so sound is read only from
// there on, never from a file's first bytes for an earlier time. Where a
// stream already begun has no sound (a gap between recordings, a file
// without sound), silence of that length keeps the later sound at its time.
// Sound of another format than the part's is converted to the part's.
// Nothing is written past periodEnd (the export's end and the second of
// sound that may run ahead of its last picture), and a stream whose time the
// reader would not take as a time is not placed at all.
void WriteChannelSound(CRecExtract& reader, CRecArchive& archive, const CPlayPosition& pos, int channel,
                       int output, SoundClock& clock, const plat::SYSTEMTIME& startTime,
                       const plat::SYSTEMTIME& blockTime, const plat::SYSTEMTIME& periodEnd,
                       const PartSound& part) {
    std::vector<uint8_t> buffer;
    // Each step writes up to a second or one gap; the clock keeps at most
    // a second ahead of the pictures.
    for (int step = 0; step < 8 && (!clock.started || CompareSystemTime(clock.time, blockTime) <= 0); ++step) {
        plat::SYSTEMTIME first{};
        uint64_t spanMs = 0;
        const bool has = reader.GetSoundSpan(channel, pos, first, spanMs) && IsValidSystemTime(first);
        if (!clock.started) {
            if (!has || CompareSystemTime(first, periodEnd) >= 0) {
                return;
            }
            clock.started = true;
            clock.time = CompareSystemTime(first, startTime) > 0 ? first : startTime;
        }
        if (has && CompareSystemTime(clock.time, first) >= 0) {
            const uint32_t rate = reader.GetSampleRate();
            const uint32_t bits = reader.GetBitsPerSample();
            const uint32_t perSecond = rate * bits / 8;
            if ((bits == 8 || bits == 16) && perSecond > 0 && perSecond <= kMaxSoundBytesPerSecond) {
                buffer.resize(perSecond);
                uint32_t length = perSecond;
                if (reader.GetSoundRange(channel, pos, buffer.data(), length, clock.time) && length >= bits / 8) {
                    length -= length % (bits / 8); // whole samples only
                    const std::span<const uint8_t> got(buffer.data(), length);
                    const std::vector<uint8_t> bytes =
                        ConvertRecordedSound(got, rate, bits, part.rate, part.bits);
                    if (!bytes.empty()) {
                        archive.AddSound(output, bytes, clock.time);
                    }
                    clock.time = SystemTimeAddMs(clock.time, double(length) * 1000.0 / perSecond);
                    continue;
                }
            }
        }
        // Nothing recorded at the clock: silence up to where this file's
        // sound begins, or along with the pictures.
        plat::SYSTEMTIME target =
            has && CompareSystemTime(clock.time, first) < 0 ? first : SystemTimeAddMs(blockTime, 1000.0);
        if (CompareSystemTime(target, periodEnd) > 0) {
            target = periodEnd;
        }
        if (CompareSystemTime(target, clock.time) <= 0) {
            return;
        }
        WriteSilence(archive, output, clock, target, part);
    }
}

// The sound due at this block for every selected channel. Output indexes
// count every selected channel, with or without sound.
void WriteArchiveSound(CRecExtract& reader, CRecArchive& archive, const CPlayPosition& pos, SoundClocks& clocks,
                       const plat::SYSTEMTIME& startTime, const plat::SYSTEMTIME& blockTime,
                       const ExportArchiveJob& job, const PartSound& part) {
    // A part format that no capture gives comes from a damaged file: no sound.
    if (!job.sound || (part.bits != 8 && part.bits != 16) || part.BytesPerSecond() == 0 ||
        part.BytesPerSecond() > kMaxSoundBytesPerSecond) {
        return;
    }
    // Times the reader refuses place nothing; the period bounds every fill.
    if (!IsValidSystemTime(blockTime) || !IsValidSystemTime(job.end)) {
        return;
    }
    const plat::SYSTEMTIME periodEnd = SystemTimeAddMs(job.end, 1000.0);
    int output = 0;
    for (int c = 0; c < kRecMaxChannels; ++c) {
        if (!job.selection[static_cast<size_t>(c)]) {
            continue;
        }
        const int k = output++;
        WriteChannelSound(reader, archive, pos, c, k, clocks[static_cast<size_t>(c)], startTime, blockTime,
                          periodEnd, part);
    }
}

ExportNotice WriteFailure(const CRecArchive& archive) {
    ExportNotice n;
    const long err = archive.LastError().m_lOsError;
    if (err == EFBIG) {
        n.kind = ExportNotice::Kind::TooBig;
        return n;
    }
    n.kind = ExportNotice::Kind::ArchiveError;
    n.detail = err > 0 ? std::strerror(static_cast<int>(err)) : "write failed";
    return n;
}

int ProcessedSeconds(const ExportArchiveJob& job, const plat::SYSTEMTIME& t) {
    return static_cast<int>(SystemTimeSpan(t, job.start) / static_cast<int64_t>(plat::kFileTimeTicksPerSecond));
}

} // namespace

ExportNotice ExportArchive(CRecExtract& reader, const ExportArchiveJob& job, CExportState& state) {
    ExportNotice notice;
    CPlayPosition pos;
    plat::SYSTEMTIME blockTime{};
    if (!FindStartBlock(reader, job.start, pos, blockTime)) {
        notice.kind = ExportNotice::Kind::NoRecording;
        notice.start = job.start;
        return notice;
    }
    const int total = ExportTotalSeconds(job.start, job.end);
    CPlayPosition previous;
    const plat::SYSTEMTIME startTime = blockTime;
    SoundClocks clocks;

    CRecArchive archive(job.path, job.selection, job.codec, job.quality, job.partUnitBytes);
    const RecArchiveSourceInfo source = ReadArchiveSourceInfo(reader);
    const PartSound part{source.sampleRate, source.bitsPerSample};
    if (!archive.Open(source)) {
        archive.DeleteParts();
        notice.kind = ExportNotice::Kind::CouldNotOpen;
        notice.path = job.path;
        notice.detail = "File is possibly in use";
        return notice;
    }

    bool failed = false;
    try {
        WriteArchiveSound(reader, archive, pos, clocks, startTime, blockTime, job, part);
        OpenFileFacts facts = ReadOpenFileFacts(reader, pos);
        Frames frames;
        while (CompareSystemTime(blockTime, job.end) <= 0) {
            if (state.IsCancelled()) {
                break;
            }
            ClearFrames(frames);
            const bool recode = facts.version < 540 || facts.codec != job.codec;
            const int cameras = reader.GetCameraCount();
            for (int c = 0; c < cameras; ++c) {
                tagCameraFrame& f = frames[static_cast<size_t>(c)];
                if (!job.selection[static_cast<size_t>(c)]) {
                    continue;
                }
                // Right after a split the new part carries every picture in full.
                if (!archive.IsNewPart() && reader.IsSameFrame(c, pos, previous)) {
                    f.bRepeated = true;
                    continue;
                }
                f.bNewFrame = true;
                bool mayHaveMotion = true;
                if (recode) {
                    CPlayPosition at = pos;
                    TakePicture(f, reader.GetFrame(c, at, false));
                    archive.AddBlock(frames, c);
                } else {
                    reader.GetCompressedFrame(c, pos, f);
                    // A copied picture brings its entry's flags: no motion flag, no motion record.
                    mayHaveMotion = (f.dwFlags & kRecFlagPicture) == 0 || (f.dwFlags & kRecFlagMotion) != 0;
                }
                if (mayHaveMotion) {
                    std::vector<uint8_t> motion;
                    reader.GetMotionData(c, pos, motion);
                    TakeMotion(f, motion);
                }
            }
            if (!archive.WriteBlock(frames, blockTime) ||
                (job.partSize != 0 && !archive.CheckSplit(job.partSize))) {
                failed = true;
                notice = WriteFailure(archive);
            }
            ClearFrames(frames);
            if (failed) {
                break;
            }
            WriteArchiveSound(reader, archive, pos, clocks, startTime, blockTime, job, part);
            previous = pos;
            if (!reader.MovePosition(pos, 1, 0)) {
                break;
            }
            if (pos.GetBlock() == 0) {
                // Another file: its codec and version decide copy or compress.
                if (!OpenPositionFile(reader, pos)) {
                    break;
                }
                facts = ReadOpenFileFacts(reader, pos);
            }
            if (!reader.GetPositionTime(blockTime, pos)) {
                break;
            }
            state.SetProgress(ProcessedSeconds(job, blockTime), total);
        }
        if (!failed && !archive.Close()) {
            failed = true;
            notice = WriteFailure(archive);
        }
    } catch (const std::exception& e) {
        failed = true;
        notice = ExportNotice{};
        notice.kind = ExportNotice::Kind::ArchiveError;
        notice.detail = std::string(e.what()).substr(0, 255);
    }
    if (failed || state.IsCancelled()) {
        archive.DeleteParts();
    }
    return notice;
}
