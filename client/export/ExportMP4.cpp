#include "client/export/ExportMP4.h"

#include "client/core/SystemTimeUtils.h"
#include "client/export/ExportPicture.h"
#include "client/export/ExportReading.h"
#include "client/export/ExportState.h"
#include "client/export/Mp4Output.h"
#include "client/export/Mp4Settings.h"
#include "client/playback/RecExtract.h"

#include <algorithm>

namespace {

constexpr int kTickMs = 1000 / CMp4Output::kFramesPerSecond;
constexpr uint32_t kMaxSoundBytes = 16000;
constexpr uint32_t kMaxSampleRate = 48000;

int64_t MsFrom(const plat::SYSTEMTIME& t0, const plat::SYSTEMTIME& t) {
    return SystemTimeSpan(t, t0) / static_cast<int64_t>(plat::kFileTimeTicksPerMs);
}

// Steps on to the last block that is due at the video time.
void FollowVideoTime(CRecExtract& reader, CPlayPosition& pos, const plat::SYSTEMTIME& videoTime) {
    CPlayPosition next = pos;
    plat::SYSTEMTIME t{};
    while (reader.MovePosition(next, 1, 0) &&
           reader.GetPositionTime(t, next) &&
           CompareSystemTime(t, videoTime) <= 0) {
        pos = next;
    }
}

} // namespace

ExportNotice ExportMP4(CRecExtract& reader, const ExportMP4Job& job, CExportState& state, const ExportStampFn& stamp) {
    ExportNotice notice;
    CPlayPosition pos;
    plat::SYSTEMTIME t0{};
    if (!FindStartBlock(reader, job.start, pos, t0)) {
        notice.kind = ExportNotice::Kind::NoRecording;
        notice.start = job.start;
        return notice;
    }
    const int total = ExportTotalSeconds(job.start, job.end);
    plat::SYSTEMTIME videoTime = t0;
    plat::SYSTEMTIME soundTime = t0;

    CMp4Output::Settings settings;
    {
        CPlayPosition at = pos;
        std::vector<uint8_t> first = reader.GetFrame(job.videoChannel, at, false);
        ExportPicture picture;
        BITMAPINFOHEADER header{};
        const bool have = LoadExportPicture(first, picture);
        if (have) {
            FillBitmapInfoHeader24(header, picture.width, picture.height);
        }
        const Mp4VideoSize size = Mp4OutputSize(job.sizeChoice, have ? &header : nullptr);
        settings.width = size.width;
        settings.height = size.height;
    }
    settings.bitRate = Mp4BitRate(job.qualityChoice);
    // A rate no capture gives comes from a damaged file: no sound then.
    const uint32_t rate = reader.GetSampleRate();
    settings.audio = job.soundChannel >= 0 && rate > 0 && rate <= kMaxSampleRate;
    settings.sampleRate = static_cast<int>(rate);
    settings.bitsPerSample = static_cast<int>(reader.GetBitsPerSample());

    CMp4Output output;
    if (!output.Open(job.path, settings, notice)) {
        return notice;
    }
    const uint32_t bytesPerSample = settings.bitsPerSample == 8 ? 1 : 2;
    const uint32_t soundBytes =
        std::min<uint32_t>(static_cast<uint32_t>(output.AudioFrameSamples()) * bytesPerSample, kMaxSoundBytes);
    std::vector<uint8_t> sound(kMaxSoundBytes);

    bool cancelled = false;
    bool failed = false;
    while (CompareSystemTime(videoTime, job.end) <= 0) {
        if (state.IsCancelled()) {
            cancelled = true;
            break;
        }
        bool soundFailed = false;
        if (output.HasAudio() && (!output.HasVideo() || CompareSystemTime(soundTime, videoTime) <= 0)) {
            uint32_t length = soundBytes;
            if (reader.HasSound(job.soundChannel) &&
                reader.GetSoundRange(job.soundChannel, pos, sound.data(), length, soundTime) && length > 0) {
                if (output.WriteAudio(std::span<const uint8_t>(sound.data(), length), MsFrom(t0, soundTime))) {
                    soundTime = SystemTimeAddMs(soundTime, double(length / bytesPerSample) * 1000.0 / settings.sampleRate);
                } else {
                    soundFailed = true;
                }
            }
        }
        if (output.HasVideo()) {
            CPlayPosition at = pos;
            std::vector<uint8_t> block = reader.GetFrame(job.videoChannel, at, false);
            ExportPicture picture;
            if (LoadExportPicture(block, picture)) {
                if (stamp) {
                    stamp(picture.pixels, SystemTimeToDateTimeText(videoTime).c_str(), picture.width, picture.height);
                }
                output.WriteVideo(picture, MsFrom(t0, videoTime) / kTickMs);
            }
        }
        videoTime = SystemTimeAddMs(videoTime, kTickMs);
        if (soundFailed) {
            soundTime = videoTime;
        }
        if (output.WriteFailed()) {
            failed = true;
            break;
        }
        FollowVideoTime(reader, pos, videoTime);
        state.SetProgress(static_cast<int>(MsFrom(job.start, videoTime) / 1000), total);
    }
    if (!cancelled && !failed && output.Finish()) {
        return notice;
    }
    if (!cancelled) {
        // A file without its index is no file: it goes, and the user hears why.
        notice.kind = ExportNotice::Kind::WriteFailed;
        notice.path = job.path;
        notice.detail = output.WriteErrorText();
    }
    output.Discard();
    return notice;
}
