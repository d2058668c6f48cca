// The live picture at the size its tiles show it: decoding reduced while
// only tiles draw it, and whole again for everything that reads it.
#include "client/video/Decompress.h"
#include "client/video/VWnd.h"

#include <algorithm>
#include <cstdlib>

bool CVWnd::DecodeLivePicture(const BITMAPINFOHEADER& in, std::span<const uint8_t> data, bool scaleToWindow) {
    if (m_pLiveDecoder == nullptr) {
        return false;
    }
    BITMAPINFOHEADER whole = WholeLiveHeader();
    if (!scaleToWindow) {
        FillBitmapInfoHeader24(whole, in.biWidth, in.biHeight);
    }
    BITMAPINFOHEADER out = whole;
    // Only a frame decoded at its own size has the cheap reduced decodes.
    if (!scaleToWindow && m_nWholeFrames == 0 && m_nShownWidth > 0 && m_nShownHeight > 0) {
        int width = whole.biWidth;
        int height = whole.biHeight;
        SmallestDctScaledSize(whole.biWidth, whole.biHeight, m_nShownWidth, m_nShownHeight, width, height);
        if (width != whole.biWidth || height != whole.biHeight) {
            FillBitmapInfoHeader24(out, width, height);
        }
    }
    if (m_nWholeFrames > 0) {
        --m_nWholeFrames;
    }
    m_nShownWidth = 0;
    m_nShownHeight = 0;
    if (m_pLiveDecoder->Decompress(&in, data, &out, m_liveBits.Writable(), true) != 0) {
        return false;
    }
    if (!m_pLiveDecoder->GavePicture()) {
        // The previous picture stays, and so does what is known of it.
        return true;
    }
    m_liveHeader = out;
    m_bLiveReduced = out.biWidth != whole.biWidth || out.biHeight != whole.biHeight;
    if (m_bLiveReduced) {
        m_liveWholeHeader = whole;
        m_keptFrameHeader = in;
        const auto frame = data.first(std::min<size_t>(in.biSizeImage, data.size()));
        m_keptFrame.assign(frame.begin(), frame.end());
    } else {
        m_keptFrame.clear();
    }
    return true;
}

void CVWnd::MakeLivePictureWhole() {
    m_nWholeFrames = kWholeFramesAfterRead;
    if (!m_bLiveReduced) {
        return;
    }
    m_bLiveReduced = false;
    BITMAPINFOHEADER whole = m_liveWholeHeader;
    // The live decoder has the kept frame's format unless a frame of another
    // one came and failed since.
    std::unique_ptr<CDecompress> own;
    CDecompress* decoder = m_pLiveDecoder.get();
    if (decoder == nullptr || !decoder->IsSameFormat(m_keptFrameHeader)) {
        own = std::make_unique<CDecompress>(m_keptFrameHeader);
        decoder = own.get();
    }
    const bool decoded =
        decoder->Decompress(&m_keptFrameHeader, m_keptFrame, &whole, m_liveBits.Writable(), true) == 0 &&
        decoder->GavePicture();
    if (!decoded) {
        // Black rather than the reduced picture passed off as the whole one.
        m_liveBits.Clear();
    }
    m_liveHeader = m_liveWholeHeader;
    m_keptFrame.clear();
}

const BITMAPINFOHEADER& CVWnd::GetShownLivePicture(int tileWidth, int tileHeight, std::span<const uint8_t>& bits) {
    if (m_bLiveReduced && (m_liveHeader.biWidth < tileWidth || std::abs(m_liveHeader.biHeight) < tileHeight)) {
        MakeLivePictureWhole();
    }
    m_nShownWidth = std::max(m_nShownWidth, tileWidth);
    m_nShownHeight = std::max(m_nShownHeight, tileHeight);
    bits = m_liveBits.Bytes();
    return m_liveHeader;
}
