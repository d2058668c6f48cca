#include "client/export/ExportArchive.h"

#include "client/core/SystemTimeUtils.h"
#include "client/export/ExportReading.h"
#include "client/export/ExportState.h"
#include "client/playback/RecExtract.h"
#include "client/recording/RecArchive.h"
#include "client/video/CameraFrame.h"

#include <algorithm>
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

// One second of sound per selected channel that has some at the sound time.
// Output indexes count every selected channel, with or without sound.
void WriteArchiveSound(CRecExtract& reader, CRecArchive& archive, const CPlayPosition& pos,
                       plat::SYSTEMTIME& soundTime, const plat::SYSTEMTIME& blockTime, const ExportArchiveJob& job) {
    if (!job.sound || CompareSystemTime(soundTime, blockTime) > 0) {
        return;
    }
    // The rate and width come from the file: one that claims more than any
    // capture gives is not believed, and its sound is left out.
    const uint32_t bytesPerSecond = reader.GetBytesPerSecond();
    if (bytesPerSecond == 0 || bytesPerSecond > kMaxSoundBytesPerSecond) {
        soundTime = SystemTimeAddMs(soundTime, 1000.0);
        return;
    }
    std::vector<uint8_t> buffer(bytesPerSecond);
    int output = 0;
    uint32_t lastLength = 0;
    for (int c = 0; c < kRecMaxChannels; ++c) {
        if (!job.selection[static_cast<size_t>(c)]) {
            continue;
        }
        const int k = output++;
        if (!reader.HasSound(c)) {
            continue;
        }
        uint32_t length = bytesPerSecond;
        if (reader.GetSoundRange(c, pos, buffer.data(), length, soundTime) && length > 0) {
            archive.AddSound(k, std::span<const uint8_t>(buffer.data(), length), soundTime);
            lastLength = length;
        }
    }
    // Without any sound here the clock still moves a second on, so that sound
    // after a gap is found again.
    const double ms = lastLength > 0 ? double(lastLength) * 1000.0 / bytesPerSecond : 1000.0;
    soundTime = SystemTimeAddMs(soundTime, ms);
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
    plat::SYSTEMTIME soundTime = blockTime;

    CRecArchive archive(job.path, job.selection, job.codec, job.quality, job.partUnitBytes);
    if (!archive.Open(ReadArchiveSourceInfo(reader))) {
        archive.DeleteParts();
        notice.kind = ExportNotice::Kind::CouldNotOpen;
        notice.path = job.path;
        notice.detail = "File is possibly in use";
        return notice;
    }

    bool failed = false;
    try {
        WriteArchiveSound(reader, archive, pos, soundTime, blockTime, job);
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
            WriteArchiveSound(reader, archive, pos, soundTime, blockTime, job);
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
