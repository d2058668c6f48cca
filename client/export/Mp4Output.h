#pragma once

#include "client/export/ExportNotice.h"
#include "client/export/ExportPicture.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The MP4 file of an export: the container that the path's extension names
// (MP4 when it names none), its default video encoder fed 25 pictures a second
// and, when asked, its default audio encoder fed the recorded sound. A stream
// whose encoder cannot be opened is left out. Used by one thread.
class CMp4Output {
public:
    struct Settings {
        int width = 320;
        int height = 240;
        int64_t bitRate = 300000;
        bool audio = false;
        int sampleRate = 8000;
        int bitsPerSample = 8; // 8: unsigned samples, 16: signed
    };

    // Video time base: one picture per 40 ms.
    static constexpr int kFramesPerSecond = 25;

    CMp4Output();
    ~CMp4Output();
    CMp4Output(const CMp4Output&) = delete;
    CMp4Output& operator=(const CMp4Output&) = delete;

    // Creates the file and writes the container's header. False when the
    // output cannot be made; notice then says why (nothing is left on disk).
    bool Open(const std::string& path, const Settings& settings, ExportNotice& notice);

    bool HasVideo() const;
    bool HasAudio() const;
    // Samples the audio encoder takes per frame (0 without audio).
    int AudioFrameSamples() const;
    // The sound format the track was opened for.
    int AudioSampleRate() const;
    int AudioBitsPerSample() const;

    // One picture at pts (in 1/25 s). Scaled to the output size whatever the
    // picture's own size is.
    void WriteVideo(const ExportPicture& picture, int64_t pts);
    // Recorded sound starting ptsMs after the first block; false when it
    // could not be converted.
    bool WriteAudio(std::span<const uint8_t> bytes, int64_t ptsMs);
    // The same for sound of the given rate and width (8: unsigned, 16:
    // signed), converted to the track's format.
    bool WriteAudio(std::span<const uint8_t> bytes, int64_t ptsMs, int rate, int bits);

    // Drains the encoders and writes the trailer; true when the file is complete.
    bool Finish();
    // A write to the file failed (full disk, size limit): the file cannot be
    // completed. The text is the cause's.
    bool WriteFailed() const;
    std::string WriteErrorText() const;
    // Drops everything and removes the file (cancel, failure).
    void Discard();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
