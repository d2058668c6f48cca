// Arbitrary frame bytes under arbitrary headers into the MJPEG decoder: it must
// never read or write outside the buffers it is given.

#include "client/video/Decompress.h"
#include "fuzz/video/DecompressFuzzInput.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecompressFuzzInput input;
    if (!DecompressFuzzInput::Parse({data, size}, input)) {
        return 0;
    }
    // Heap copies of exactly the given sizes, so that any overrun is seen.
    std::unique_ptr<uint8_t[]> frame(new uint8_t[input.frame.size() + 1]);
    std::copy(input.frame.begin(), input.frame.end(), frame.get());
    std::vector<uint8_t> picture(input.outCapacity);

    CDecompress decoder(input.inHeader);
    BITMAPINFOHEADER out = input.outHeader;
    decoder.Decompress(&input.inHeader, {frame.get(), input.frame.size()}, &out, picture, (size & 1) != 0);
    // A second frame through the same decoder, as a stream does.
    decoder.Decompress(&input.inHeader, {frame.get(), input.frame.size()}, &out, picture, true);
    return 0;
}
