#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <cstdint>

// One camera channel's share of one block while recordings are exported or
// written to an archive: the picture, its MJPEG form, the block's motion record
// and the record-table flags. Buffers come from the C heap (zero-filled) and go
// back to it. pCompressed belongs to the record only while bOwnsCompressed is
// set; otherwise it points at a frame owned elsewhere. bNewFrame says only
// whether the picture is new, as its producer judged.
struct tagCameraFrame {
    // Record-table flags of the channel.
    static constexpr uint32_t kFlagFramePresent = 0x1;
    static constexpr uint32_t kFlagFirstOfRun = 0x2;
    static constexpr uint32_t kFlagKeyFrame = 0x4;

    bool bNewFrame = false;
    bool bOwnsCompressed = false;
    // The picture did not change since the previous block.
    bool bRepeated = false;
    BITMAPINFOHEADER* pHeader = nullptr;
    uint8_t* pPixels = nullptr;     // pHeader->biSizeImage bytes
    uint8_t* pCompressed = nullptr; // pCompressedHeader->biSizeImage bytes
    BITMAPINFOHEADER* pCompressedHeader = nullptr;
    uint8_t* pMotion = nullptr; // u32 rectangle count, then 16-byte rectangles
    uint32_t dwFlags = 0;
    uint32_t nMotionSize = 0;

    tagCameraFrame() = default;
    ~tagCameraFrame() { Clear(); }

    tagCameraFrame(const tagCameraFrame&) = delete;
    tagCameraFrame& operator=(const tagCameraFrame&) = delete;

    // Frees what the record owns and returns it to the empty state; harmless on
    // an empty record.
    void Clear();
};
