// The fisheye and panomorph dewarpers with arbitrary picture headers, buffer
// sizes, lens values, views and steering commands: every picture either is
// drawn inside the caller's buffer or refused.
#include "client/video/IMVCamera.h"
#include "client/video/KXOmniCameras.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

class Input {
public:
    explicit Input(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    template <class T> T Take() {
        T value{};
        const size_t n = std::min(sizeof(T), m_bytes.size());
        std::memcpy(&value, m_bytes.data(), n);
        m_bytes = m_bytes.subspan(n);
        return value;
    }
    bool Empty() const { return m_bytes.empty(); }

private:
    std::span<const uint8_t> m_bytes;
};

// A header whose sides stay small when they are valid (so that runs stay
// fast) but may be anything outside 1..4096, with any bit count.
int32_t TakeSide(Input& in) {
    const int32_t raw = in.Take<int32_t>();
    return raw < 1 || raw > 4096 ? raw : 1 + raw % 96;
}

BITMAPINFOHEADER TakeHeader(Input& in) {
    BITMAPINFOHEADER h;
    const uint8_t shape = in.Take<uint8_t>();
    const int32_t width = TakeSide(in);
    const int32_t height = TakeSide(in);
    // Filled by hand: the picture helpers expect picture sizes, not any number.
    h.biSize = kBitmapInfoHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    if ((shape & 1) != 0) {
        h.biBitCount = in.Take<uint16_t>();
    }
    return h;
}

// A buffer of about the header's size: exact, a little less or a little more.
size_t TakeSize(Input& in, const BITMAPINFOHEADER& h) {
    const int64_t width = std::clamp<int64_t>(h.biWidth, 0, 97);
    const int64_t height = std::clamp<int64_t>(h.biHeight, 0, 97);
    const int64_t claimed = width * height * 3;
    const int8_t delta = in.Take<int8_t>();
    return static_cast<size_t>(std::max<int64_t>(claimed + delta, 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in({data, size});
    const BITMAPINFOHEADER inHeader = TakeHeader(in);
    const BITMAPINFOHEADER outHeader = TakeHeader(in);
    std::vector<uint8_t> source(TakeSize(in, inHeader), 0x5A);
    std::vector<uint8_t> target(TakeSize(in, outHeader), 0);

    CKXOmniCameras omni;
    omni.SetParameters(in.Take<int32_t>(), in.Take<int32_t>(), in.Take<int32_t>(), in.Take<int32_t>(),
                       in.Take<int8_t>());
    omni.SetViewpoint(in.Take<double>(), in.Take<double>(), in.Take<double>());
    omni.ProcessImage(inHeader, source, outHeader, target);
    for (int step = 0; step < 4 && !in.Empty(); ++step) {
        omni.SetPTZCommand(in.Take<int8_t>(), in.Take<int16_t>());
    }
    omni.ProcessImage(inHeader, source, outHeader, target);

    // The panomorph view of a window that does not exist (no settings are
    // written: it is never steered).
    CIMVCamera panomorph(-1);
    panomorph.ApplyViewSettings(in.Take<int8_t>(), in.Take<int8_t>());
    if (panomorph.Init()) {
        panomorph.SetPosition(in.Take<float>(), in.Take<float>(), in.Take<float>());
        panomorph.Dewarp(inHeader, source, outHeader, target);
    }
    return 0;
}
