#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// MJPEG encoder: turns 24-bit bottom-up pictures of one size into MJPEG frames
// with a 40-byte output header. One instance per recorded channel; its owner
// replaces it when IsSameFormat answers false. Used by one thread at a time.
class CCompress {
public:
    // Opens an encoder for pictures of the header's size. A key-frame interval of
    // 0 means 10. When opening fails the instance stays closed and every frame
    // fails.
    CCompress(const BITMAPINFOHEADER& inHeader, int32_t keyFrameInterval, int32_t quality,
              uint32_t compressorTag);
    virtual ~CCompress();

    CCompress(const CCompress&) = delete;
    CCompress& operator=(const CCompress&) = delete;

    // Encodes one picture of the construction size (pixels must hold width x
    // height x 3 bytes). Returns the encoded length, also in GetEncodedSize() and
    // the output header's biSizeImage, or 0 when nothing was produced; then the
    // previous frame stays. keyFrame is written on every call.
    uint32_t Compress(const BITMAPINFOHEADER* inHeader, std::span<const uint8_t> pixels, bool& keyFrame);

    // True when the encoder is open and the header has the same height, width,
    // compression and bit count as the construction header.
    bool IsSameFormat(const BITMAPINFOHEADER& header) const;

    // Sets the fixed quantiser that the quality (0..9999) stands for.
    bool SetQuality(int32_t quality);

    // Quality to quantiser: 3000 gives 14, 8500 gives 3, 9999 gives 0.
    static int QuantizerForQuality(int32_t quality);

    bool IsOpen() const;
    int GetQuantizer() const { return m_nQuantizer; }
    int32_t GetKeyFrameInterval() const { return m_nKeyFrameInterval; }
    uint32_t GetFrameCounter() const { return m_nFrameCounter; }

    // The last encoded frame and its header; valid until the next Compress.
    uint32_t GetOutHeaderSize() const { return m_nOutHeaderSize; }
    const BITMAPINFOHEADER& GetOutHeader() const { return *m_pOutHeader; }
    uint32_t GetEncodedSize() const { return m_nEncodedSize; }
    std::span<const uint8_t> GetEncoded() const { return {m_pEncoded.data(), m_nEncodedSize}; }

private:
    struct Codec;

    bool IsKeyFrame() const;

    std::unique_ptr<Codec> m_pCodec;
    uint32_t m_nFrameCounter = 0;
    uint32_t m_nCompressorTag = 0;
    int32_t m_nKeyFrameInterval = 10;
    int32_t m_nQuality = 0;
    int m_nQuantizer = 0;
    uint32_t m_nOutHeaderSize = 0;
    uint32_t m_nEncodedSize = 0;
    std::unique_ptr<BITMAPINFOHEADER> m_pOutHeader;
    std::unique_ptr<BITMAPINFOHEADER> m_pInHeader;
    std::vector<uint8_t> m_pEncoded;
};
