// Loading a decoded picture for the MP4 export from arbitrary bytes: whatever
// the header claims, the picture handed on must lie inside the block (every
// byte of it is read here, as the scaler would).
#include "client/export/ExportPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A block of exactly the input's length, so reading past it is caught.
    std::vector<uint8_t> block(data, data + size);
    ExportPicture picture;
    if (!LoadExportPicture(block, picture)) {
        return 0;
    }
    unsigned sum = 0;
    for (uint8_t b : picture.pixels) {
        sum += b;
    }
    const size_t rows = static_cast<size_t>(picture.height);
    const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
    // The bottom-up walk the scaler is given: last row first, backwards.
    const uint8_t* last = picture.pixels.data() + (rows - 1) * rowBytes;
    sum += last[rowBytes - 1];
    return static_cast<int>(sum & 0);
}
