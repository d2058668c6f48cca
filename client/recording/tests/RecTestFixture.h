/*
 * Builds recording files as byte vectors with CRecFileBuilder and moves whole files between memory
 * and disk, so that tests can place complete or unclosed recordings in a scratch folder. MakeFile
 * gives the content, WriteBytes stores it under a path from TempDir, and ReadBytes fetches it for
 * comparison.
 */
#pragma once

#include "client/recording/RecFileBuilder.h"
#include "platform/file/tests/TestSupport.h"
#include "platform/time/SystemTime.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Fixture writer: recording files of any version, closed or not, on disk.
namespace rectest {

inline plat::SYSTEMTIME Time(int h, int m, int s, int ms = 0, int day = 5) {
    plat::SYSTEMTIME t{2024,
                       3,
                       0,
                       static_cast<uint16_t>(day),
                       static_cast<uint16_t>(h),
                       static_cast<uint16_t>(m),
                       static_cast<uint16_t>(s),
                       static_cast<uint16_t>(ms)};
    // The weekday was filled in as 0 above and is derived from the date here, so these times can
    // be compared as whole structures.
    plat::RecomputeDayOfWeek(t);
    return t;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of `blocks` blocks, one second apart from `start`, one picture on
// channel 0 per block.
inline std::vector<uint8_t> MakeFile(int version, int blocks, plat::SYSTEMTIME start, bool close = true) {
    CRecFileBuilder b(version);
    b.Header().cameraCount = 1;
    b.Header().cameraNames[0] = "Gate";
    const std::vector<uint8_t> fmt(40, 1), data(100, 2);
    for (int i = 0; i < blocks; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = start;
        // Seconds carry into minutes: from 10:00:58 the fourth block (i = 3) gets 61 % 60 = 1
        // second and one extra minute. Minutes do not carry into the hour.
        e.time.wSecond = static_cast<uint16_t>((start.wSecond + i) % 60);
        e.time.wMinute = static_cast<uint16_t>(start.wMinute + (start.wSecond + i) / 60);
        // Versions below 510 get table entries without a picture.
        if (version >= 510) {
            e.frameOffset[0] = b.AddFrame(0, fmt, data, i == 0);
            e.flags[0] = kRecFlagPicture | (i == 0 ? kRecFlagFirstOfRun : 0);
        }
        b.AddBlock(e);
    }
    return close ? b.Finish() : b.Unclosed();
}

// The platform tests' scratch folder, with the names these tests use.
struct TempDir {
    // Must stay declared before path, which is initialised from it.
    plat::test::ScratchDir scratch;
    const std::string path = scratch.Path();
    std::string Sub(const std::string& name) const { return scratch / name; }
};

} // namespace rectest
