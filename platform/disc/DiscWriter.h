#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace plat::disc {

class DiscDrive;
class DiscImage;

enum class WritePhase { Preparing, Writing, Closing };

// What the drive reports while it writes, polled every 100 ms.
struct WriteProgress {
    WritePhase phase = WritePhase::Preparing;
    int64_t elapsedMs = 0;
    int startSector = 0;
    int sectors = 0;     // sectors of the track (0 while unknown)
    int sector = 0;      // sectors written so far
    unsigned bufferCapacity = 0; // drive buffer, bytes
    unsigned bufferAvailable = 0;
};

struct WriteOutcome {
    bool ok = false;
    bool cancelled = false;
    std::string error; // empty on success
};

// Writes the image onto the blank medium in the drive as one closed session.
// speedKBs (1000-byte units per second) 0 leaves the drive's choice.
// onProgress runs on the calling thread; returning false cancels the write.
// Blocks until the drive is idle again.
WriteOutcome WriteImage(DiscDrive& drive, DiscImage& image, int speedKBs,
                        const std::function<bool(const WriteProgress&)>& onProgress);

} // namespace plat::disc
