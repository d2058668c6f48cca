// Writes inputs for the reader fuzz target into a folder: a sound file, and the
// files that once broke the reader (a picture of negative height, 200 cameras,
// a closed file without blocks, a sound offset near 2^64).
//   recording_reader_fuzz_seeds <folder>

#include "client/recording/RecFileBuilder.h"
#include "client/video/Compress.h"
#include "platform/bytes/LittleEndian.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

plat::SYSTEMTIME At(int second) {
    plat::SYSTEMTIME t{2024, 3, 2, 5, 10, 0, static_cast<uint16_t>(second), 0};
    return t;
}

bool WriteSeed(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return true;
}

// A 16 x 16 MJPEG frame and its 40-byte format, whose height is set to `height`.
void Frame(int32_t height, std::vector<uint8_t>& format, std::vector<uint8_t>& data) {
    BITMAPINFOHEADER header;
    FillBitmapInfoHeader24(header, 16, 16);
    std::vector<uint8_t> pixels(header.biSizeImage, 0x3C);
    CCompress encoder(header, 10, 5000, MakeFourCC('m', 'j', 'p', 'g'));
    bool key = false;
    const uint32_t n = encoder.Compress(&header, pixels, key);
    data.assign(encoder.GetEncoded().begin(), encoder.GetEncoded().end());
    BITMAPINFOHEADER out = encoder.GetOutHeader();
    out.biSizeImage = n;
    out.biHeight = height;
    format.assign(40, 0);
    WriteLE(out, std::span<uint8_t, 40>(format.data(), 40));
}

std::vector<uint8_t> Pictures(int32_t height, uint8_t cameras, int32_t edge = 30) {
    std::vector<uint8_t> format, data;
    Frame(height, format, data);
    CRecFileBuilder b;
    b.Header().cameraCount = cameras;
    b.SoundInfo().rate = 8000;
    b.SoundInfo().bits = 8;
    const std::vector<uint8_t> pcm(800, 0x80);
    for (int i = 0; i < 4; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = At(i);
        e.frameOffset[0] = b.AddFrame(0, format, data);
        e.flags[0] = kRecFlagPicture | kRecFlagKey | (i == 0 ? kRecFlagFirstOfRun : 0);
        const CRecFileBuilder::Rect r[] = {{1, 2, edge, 40}, {-edge, 5, 6, edge}};
        e.motionOffset[0] = b.AddMotion(0, r);
        e.flags[0] |= kRecFlagMotion;
        b.AddSound(0, pcm, At(i));
        b.AddBlock(e);
    }
    return b.Finish();
}

std::vector<uint8_t> ClosedWithoutBlocks() {
    RecFileHeader h;
    h.cameraCount = 1;
    h.closed = 1;
    h.start = h.end = At(0);
    std::vector<uint8_t> bytes = EncodeRecHeader(h, kRecWriteVersion);
    const std::vector<uint8_t> info = EncodeRecSoundInfo({}, kRecWriteVersion);
    bytes.insert(bytes.end(), info.begin(), info.end());
    return bytes;
}

std::vector<uint8_t> WildSoundOffset() {
    CRecFileBuilder b;
    b.Header().cameraCount = 1;
    b.AddSoundEntry(0, {~uint64_t{0} - 1, 100, At(0)});
    for (int i = 0; i < 3; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = At(i);
        b.AddBlock(e);
    }
    return b.Finish();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"pictures", Pictures(16, 1)},
        {"negative-height", Pictures(-16, 1)},
        {"zero-height", Pictures(0, 1)},
        {"cameras-200", Pictures(16, 200)},
        {"no-blocks", ClosedWithoutBlocks()},
        {"wild-sound-offset", WildSoundOffset()},
        {"wild-motion", Pictures(16, 1, INT32_MAX)},
    };
    for (const auto& s : seeds) {
        if (!WriteSeed(folder + "/" + s.name, s.bytes)) {
            return 1;
        }
    }
    std::printf("%zu seeds written\n", std::size(seeds));
    return 0;
}
