/*
 * Supplies dewarpers that correct nothing: the fisheye and the panomorph kind both hand the
 * picture to one nearest-pixel scaler and ignore lens, viewpoint and steering calls.
 * InstallIdentityDewarpers registers a factory for each kind.
 */
#include "player/IdentityDewarpers.h"

#include "client/video/VWndDewarpers.h"

#include <cstdlib>
#include <cstring>

namespace kxviewer {

namespace {

// Nearest-pixel scaling of a 24-bit picture into the output's size.
void ScaleInto(const BITMAPINFOHEADER& inHeader, std::span<const uint8_t> in, const BITMAPINFOHEADER& outHeader,
               std::span<uint8_t> out) {
    const int inWidth = inHeader.biWidth;
    // Only the size of the height counts, not its sign: rows are copied in memory order, so the
    // picture stays upright only when both heights have the same sign.
    const int inHeight = std::abs(inHeader.biHeight);
    const int outWidth = outHeader.biWidth;
    const int outHeight = std::abs(outHeader.biHeight);
    // On an empty size or a short buffer the output is left untouched. Dividing the buffer size
    // avoids an overflowing product.
    if (inWidth <= 0 || inHeight <= 0 || outWidth <= 0 || outHeight <= 0 ||
        in.size() / 3 / static_cast<size_t>(inWidth) < static_cast<size_t>(inHeight) ||
        out.size() / 3 / static_cast<size_t>(outWidth) < static_cast<size_t>(outHeight)) {
        return;
    }
    for (int y = 0; y < outHeight; ++y) {
        // Rounding down keeps the row inside the input: from 480 rows to 240, the last y, 239,
        // reads row 478.
        const size_t sy = static_cast<size_t>(y) * static_cast<size_t>(inHeight) / static_cast<size_t>(outHeight);
        for (int x = 0; x < outWidth; ++x) {
            const size_t sx = static_cast<size_t>(x) * static_cast<size_t>(inWidth) / static_cast<size_t>(outWidth);
            std::memcpy(out.data() + (static_cast<size_t>(y) * static_cast<size_t>(outWidth) + static_cast<size_t>(x)) * 3,
                        in.data() + (sy * static_cast<size_t>(inWidth) + sx) * 3, 3);
        }
    }
}

class IdentityOmni : public IOmniDewarper {
public:
    void SetParameters(int32_t, int32_t, int32_t, int32_t, int) override {}
    void SetViewpoint(double, double, double) override {}
    void SetPTZCommand(int, int) override {}
    void ProcessImage(const BITMAPINFOHEADER& inHeader, std::span<const uint8_t> in, const BITMAPINFOHEADER& outHeader,
                      std::span<uint8_t> out) override {
        ScaleInto(inHeader, in, outHeader, out);
    }
};

class IdentityPanomorph : public IPanomorphDewarper {
public:
    void Init() override {}
    void Move(int32_t, int32_t) override {}
    void Dewarp(const BITMAPINFOHEADER& inHeader, std::span<const uint8_t> in, const BITMAPINFOHEADER& outHeader,
                std::span<uint8_t> out) override {
        ScaleInto(inHeader, in, outHeader, out);
    }
};

} // namespace

void InstallIdentityDewarpers() {
    SetOmniDewarperFactory([] { return std::make_unique<IdentityOmni>(); });
    // The window number is ignored, as these objects keep no state for a window.
    SetPanomorphDewarperFactory([](int) { return std::make_unique<IdentityPanomorph>(); });
}

} // namespace kxviewer
