/*
 * Walks a video clock in fixed steps from the start block's time to the job's end and, for each
 * step, writes the picture of the block current then. A second clock for sound moves on by the
 * length of what was written, and WriteSoundAt runs when that clock is level with or behind the
 * video, or when there is no video. FollowVideoTime keeps the position that picture and sound are
 * read from in step with the video clock. Mp4FirstPicture uses the same block search and header
 * lookup as the export, so both start from the same picture size.
 */
#include "client/export/ExportMP4.h"

#include "client/core/SystemTimeUtils.h"
#include "client/export/ExportPicture.h"
#include "client/export/ExportReading.h"
#include "client/export/ExportSound.h"
#include "client/export/ExportState.h"
#include "client/export/Mp4Output.h"
#include "client/export/Mp4Settings.h"
#include "client/playback/RecExtract.h"

#include <algorithm>

namespace {

constexpr int kTickMs = 1000 / CMp4Output::kFramesPerSecond;
// Size of the buffer that sound is read into, and so the ceiling for one read; the buffer's size
// also limits one piece of silence.
constexpr uint32_t kMaxSoundBytes = 16000;
// Checked for the track when the output opens and again at each read, since a later file can have
// another rate.
constexpr uint32_t kMaxSampleRate = 48000;

int64_t MsFrom(const plat::SYSTEMTIME& t0, const plat::SYSTEMTIME& t) {
    return SystemTimeSpan(t, t0) / static_cast<int64_t>(plat::kFileTimeTicksPerMs);
}

// Steps on to the last block that is due at the video time.
void FollowVideoTime(CRecExtract& reader, CPlayPosition& pos, const plat::SYSTEMTIME& videoTime) {
    // Tried on a copy, so pos stays on the last due block when the next one is later or its time
    // cannot be read.
    CPlayPosition next = pos;
    plat::SYSTEMTIME t{};
    // Several blocks can fall within one step and are passed together. Across a gap none is due,
    // so pos stays and the last picture is repeated.
    while (reader.MovePosition(next, 1, 0) &&
           reader.GetPositionTime(t, next) &&
           CompareSystemTime(t, videoTime) <= 0) {
        pos = next;
    }
}

// Writes the sound due at the sound time and moves the sound time on: the
// recorded sound in its own format (converted to the track's), or where
// there is none - a gap between recordings, before a file's first sound -
// silence up to where sound begins again or up to the end of this picture.
// Sound is found by its time only: a gap never repeats or shifts recorded
// sound. False when the output refused recorded sound.
bool WriteSoundAt(CRecExtract& reader, CMp4Output& output, const CPlayPosition& pos, int channel,
                  const plat::SYSTEMTIME& t0, plat::SYSTEMTIME& soundTime, const plat::SYSTEMTIME& videoTime,
                  std::vector<uint8_t>& buffer) {
    const int trackRate = output.AudioSampleRate();
    const int trackBits = output.AudioBitsPerSample();
    const int frameSamples = output.AudioFrameSamples();
    // Both values are divisors or factors below; a zero rate would divide by zero.
    if (trackRate <= 0 || frameSamples <= 0) {
        return false;
    }
    plat::SYSTEMTIME first{};
    uint64_t spanMs = 0;
    const bool has = reader.GetSoundSpan(channel, pos, first, spanMs);
    const bool before = has && CompareSystemTime(soundTime, first) < 0;
    if (has && !before) {
        const uint32_t rate = reader.GetSampleRate();
        const uint32_t bits = reader.GetBitsPerSample();
        if (rate > 0 && rate <= kMaxSampleRate && (bits == 8 || bits == 16)) {
            // The length below is counted in the file's samples. With a frame of 1024 samples, a
            // 16000 Hz track and an 8000 Hz 16-bit file it is 1024 * 8000 / 16000 * 2 = 1024
            // bytes, which fill one frame after conversion.
            const uint32_t bytesPerSample = bits / 8;
            // One encoder frame's worth in the file's own format.
            uint32_t length = std::min<uint32_t>(
                static_cast<uint32_t>(frameSamples) * rate / static_cast<uint32_t>(trackRate) * bytesPerSample,
                kMaxSoundBytes);
            length -= length % bytesPerSample;
            // When the read fails, control falls through to the silence below, so the sound clock
            // still gets its chance to move.
            if (length > 0 && reader.GetSoundRange(channel, pos, buffer.data(), length, soundTime) &&
                length >= bytesPerSample) {
                // The length is tested and trimmed again because the read can change it.
                length -= length % bytesPerSample;
                if (!output.WriteAudio(std::span<const uint8_t>(buffer.data(), length), MsFrom(t0, soundTime),
                                       static_cast<int>(rate), static_cast<int>(bits))) {
                    return false;
                }
                // Moves by the sound really read, not by the length asked for: 1024 bytes of
                // 16-bit sound at 8000 Hz are 512 samples, or 64 ms.
                soundTime = SystemTimeAddMs(soundTime, double(length / bytesPerSample) * 1000.0 / rate);
                return true;
            }
        }
    }
    // No recorded sound here: silence, at most one encoder frame of it.
    plat::SYSTEMTIME target = SystemTimeAddMs(videoTime, kTickMs);
    // Silence stops where the recorded sound begins, so that sound keeps its own time.
    if (before && CompareSystemTime(first, target) < 0) {
        target = first;
    }
    int64_t ms = MsFrom(soundTime, target);
    ms = std::min<int64_t>(ms, int64_t{frameSamples} * 1000 / trackRate);
    const int64_t samples = ms * trackRate / 1000;
    // The sound clock has already reached the target, so nothing is due. That is no failure: the
    // video clock moves on and sound follows later.
    if (samples <= 0) {
        return true;
    }
    const uint32_t bytesPerSample = trackBits == 8 ? 1 : 2;
    const std::vector<uint8_t> silence =
        RecordedSilence(std::min<uint64_t>(static_cast<uint64_t>(samples), buffer.size() / bytesPerSample), trackBits);
    output.WriteAudio(silence, MsFrom(t0, soundTime), trackRate, trackBits);
    soundTime = SystemTimeAddMs(soundTime, double(silence.size() / bytesPerSample) * 1000.0 / trackRate);
    return true;
}

// Takes pos by value, so the caller's position stays as it is. Only the checked size is returned,
// because picture.pixels points into the local block and ends with it.
std::optional<BITMAPINFOHEADER> PictureHeaderAt(CRecExtract& reader, CPlayPosition pos, int channel) {
    std::vector<uint8_t> block = reader.GetFrame(channel, pos, false);
    ExportPicture picture;
    if (!LoadExportPicture(block, picture)) {
        return std::nullopt;
    }
    BITMAPINFOHEADER header{};
    FillBitmapInfoHeader24(header, picture.width, picture.height);
    return header;
}

} // namespace

std::optional<BITMAPINFOHEADER> Mp4FirstPicture(CRecExtract& reader, const plat::SYSTEMTIME& start, int videoChannel) {
    CPlayPosition pos;
    plat::SYSTEMTIME blockTime{};
    if (!FindStartBlock(reader, start, pos, blockTime)) {
        return std::nullopt;
    }
    return PictureHeaderAt(reader, pos, videoChannel);
}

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
    // Both clocks start at the block's own time, not at job.start. Output times are counted from
    // t0, so the file begins at 0.
    plat::SYSTEMTIME videoTime = t0;
    plat::SYSTEMTIME soundTime = t0;

    // The file opened by FindStartBlock decides these for the whole export: its picture sets the
    // size, its sound format the track. Later files have to fit in.
    CMp4Output::Settings settings;
    {
        // Without a readable picture the size has only the user's choice to go by.
        const std::optional<BITMAPINFOHEADER> first = PictureHeaderAt(reader, pos, job.videoChannel);
        const Mp4VideoSize size = Mp4OutputSize(job.sizeChoice, first ? &*first : nullptr);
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
    std::vector<uint8_t> sound(kMaxSoundBytes);

    bool cancelled = false;
    bool failed = false;
    // The end is included: with 40 ms steps, an end exactly 1 s after t0 gives steps 0 to 25, so
    // up to 26 pictures.
    while (CompareSystemTime(videoTime, job.end) <= 0) {
        if (state.IsCancelled()) {
            cancelled = true;
            break;
        }
        bool soundFailed = false;
        if (output.HasAudio() && (!output.HasVideo() || CompareSystemTime(soundTime, videoTime) <= 0)) {
            soundFailed = !WriteSoundAt(reader, output, pos, job.soundChannel, t0, soundTime, videoTime, sound);
        }
        if (output.HasVideo()) {
            // A copy again, so that only FollowVideoTime moves pos.
            CPlayPosition at = pos;
            std::vector<uint8_t> block = reader.GetFrame(job.videoChannel, at, false);
            ExportPicture picture;
            if (LoadExportPicture(block, picture)) {
                if (stamp) {
                    // Draws into the block's own bytes, so it has to come before WriteVideo.
                    stamp(picture.pixels, SystemTimeToDateTimeText(videoTime).c_str(), picture.width, picture.height);
                }
                // The picture's number comes from its time, not from a counter: 1000 ms / 40 is
                // 25. A picture that cannot be loaded therefore leaves its number out and shifts
                // none of the later ones.
                output.WriteVideo(picture, MsFrom(t0, videoTime) / kTickMs);
            }
        }
        videoTime = SystemTimeAddMs(videoTime, kTickMs);
        // Refused sound is skipped up to the next picture's time; otherwise the same sound would
        // be offered again at the next step.
        if (soundFailed) {
            soundTime = videoTime;
        }
        if (output.WriteFailed()) {
            failed = true;
            break;
        }
        FollowVideoTime(reader, pos, videoTime);
        // Counted from job.start to match total, while the clocks began at t0. SetProgress raises
        // a negative value to 0.
        state.SetProgress(static_cast<int>(MsFrom(job.start, videoTime) / 1000), total);
    }
    // The order of the tests matters: Finish runs only when the loop reached the job's end, not
    // after a cancel or a failed write.
    if (!cancelled && !failed && output.Finish()) {
        return notice;
    }
    // A cancel leaves the notice at None, so the user is told nothing.
    if (!cancelled) {
        // A file without its index is no file: it goes, and the user hears why.
        notice.kind = ExportNotice::Kind::WriteFailed;
        notice.path = job.path;
        notice.detail = output.WriteErrorText();
    }
    output.Discard();
    return notice;
}
