// The wave-file header reader on arbitrary bytes, as a file from disk would give them.
#include "client/audio/WaveHeader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemoryWaveSource source({data, size});
    WaveHeaderInfo info;
    if (!ParseWaveHeader(source, info)) {
        return 0;
    }
    // Read the sample data the way the loader does: never past the file.
    uint64_t available = source.Size() - std::min<uint64_t>(source.Size(), info.dataOffset);
    std::vector<uint8_t> samples(static_cast<size_t>(std::min<uint64_t>(info.dataSize, available)));
    source.ReadAt(info.dataOffset, samples);
    return 0;
}
