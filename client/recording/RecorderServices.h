#pragma once

#include "client/video/BitmapInfoHeader.h"
#include "platform/time/SystemTime.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class CBmpLock;
class CCompress;

// What the recorder reads of the main view and its camera windows. Window
// indexes run from 0 to GetCameraCount() - 1.
class IRecCameraSource {
public:
    virtual ~IRecCameraSource() = default;
    virtual bool HasView() const = 0;
    // The configured camera count (at most 64).
    virtual int GetCameraCount() const = 0;
    virtual bool HasWindow(int window) const = 0;
    // Kind 2 windows never record.
    virtual int GetCameraKind(int window) const = 0;
    virtual bool IsRecordingAllowed(int window) const = 0;
    virtual std::string GetCameraName(int window) const = 0;
    virtual plat::SYSTEMTIME GetFrameTime(int window) const = 0;
    // The live picture and its lock; the picture is read only while the lock is held.
    virtual CBmpLock* GetBmpLock(int window) = 0;
    virtual const BITMAPINFOHEADER* GetPictureHeader(int window) const = 0;
    virtual std::span<const uint8_t> GetPicturePixels(int window) const = 0;
    // The window's encoder slot: the recorder creates, keeps and deletes it.
    virtual std::unique_ptr<CCompress>& EncoderSlot(int window) = 0;
    virtual int GetSoundInputDevice() const = 0;
    // The view's "Audio Compression" setting: 0, 1 or 2 (see the sound formats).
    virtual int GetAudioCompression() const = 0;
};

// The sound manager's capture path, as far as the recorder starts and stops it.
class IRecSoundCapture {
public:
    virtual ~IRecSoundCapture() = default;
    virtual bool IsCapturing() const = 0;
    virtual void StartCapture(int device) = 0;
    virtual void StopCapture() = 0;
};

// The recording status bar and the drive status bar.
class IRecorderStatus {
public:
    virtual ~IRecorderStatus() = default;
    virtual void SetFileSizeMiB(uint32_t sizeMiB) = 0;
    virtual void SetRecordingStart(const plat::SYSTEMTIME& start) = 0;
    // false: "WRITING", true: "OVERWRITING".
    virtual void SetRecordingState(bool overwriting) = 0;
};

// The recording settings the recorder uses ("RecFileSize" comes from the
// manager's drive settings).
struct RecorderSettings {
    int32_t quality = 6500;            // the "Quality" setting's default
    std::string compressorId = "mjpg"; // "VCompressorID"
    bool sound = false;
};
