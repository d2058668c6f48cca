// Writes inputs for the archive export fuzz target into a folder: recordings
// of two cameras with pictures, motion, repeated pictures and sound, in the
// job's codec and in another one, each behind a job byte.
//   export_archive_fuzz_seeds <folder>

#include "client/recording/RecFileBuilder.h"
#include "client/video/Compress.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds small two-camera recordings in memory and writes each one behind a job byte, the layout
// the archive export target splits apart again. One picture is compressed once and its bytes serve
// all frames, so the blocks differ in time, flags, offsets and sound. The codec argument must
// point to at least four characters and goes into the file header only.
std::vector<uint8_t> Recording(const char* codec, int blocks) {
    CRecFileBuilder b(640);
    b.Header().cameraCount = 2;
    std::copy(codec, codec + 4, b.Header().codec.begin());
    b.SoundInfo().rate = 8000;
    b.SoundInfo().bits = 8;
    BITMAPINFOHEADER in{};
    FillBitmapInfoHeader24(in, 32, 16);
    std::vector<uint8_t> pixels(in.biSizeImage, 90);
    CCompress enc(in, 10, 6500, MakeFourCC('m', 'j', 'p', 'g'));
    bool key = false;
    const uint32_t n = enc.Compress(&in, pixels, key);
    std::vector<uint8_t> format(40);
    BITMAPINFOHEADER out = enc.GetOutHeader();
    // The header must carry the compressed length, so this is set before it is serialised into the
    // 40 format bytes.
    out.biSizeImage = n;
    WriteLE(out, std::span<uint8_t, 40>(format.data(), 40));
    const std::vector<uint8_t> data(enc.GetEncoded().begin(), enc.GetEncoded().end());
    tagRECTABLEENTRY540 last;
    for (int i = 0; i < blocks; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = plat::SYSTEMTIME{2024, 3, 2, 5, 10, 0, static_cast<uint16_t>(i), 0};
        for (uint8_t c = 0; c < 2; ++c) {
            // Camera 1 stores a picture in even blocks only and points back to the previous one in
            // odd blocks. Six blocks give it pictures at 0, 2 and 4 and repeats at 1, 3 and 5.
            // Block 0 is even, so last is filled before it is first read.
            if (c == 1 && i % 2 == 1) {
                e.frameOffset[c] = last.frameOffset[c];
                e.flags[c] = last.flags[c] | kRecFlagRepeated;
                continue;
            }
            e.frameOffset[c] = b.AddFrame(c, format, data);
            e.flags[c] = kRecFlagPicture | kRecFlagKey | (i == 0 ? kRecFlagFirstOfRun : 0);
        }
        const CRecFileBuilder::Rect r{1, 2, 3, 4};
        e.motionOffset[0] = b.AddMotion(0, std::span(&r, 1));
        e.flags[0] |= kRecFlagMotion;
        b.AddSound(0, std::vector<uint8_t>(800, static_cast<uint8_t>(i)), e.time);
        b.AddBlock(e);
        last = e;
    }
    return b.Finish();
}

bool WriteSeed(const std::string& path, uint8_t job, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    // The job byte goes first because the target takes byte 0 as its choices and the rest as the
    // recording.
    std::fputc(job, file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // Job byte: channels 0 and 1, sound, mjpg archive, parts.
    bool ok = WriteSeed(folder + "/copy", 0x73, Recording("mjpg", 6));
    // The call stands before ok, so a failed seed does not stop the later ones from being written.
    ok = WriteSeed(folder + "/recode", 0x73, Recording("0003", 4)) && ok;
    // 0x21 sets bits 0 and 5 only: channel 0 and the mjpg archive, with no sound and no parts.
    ok = WriteSeed(folder + "/plain", 0x21, Recording("mjpg", 3)) && ok;
    return ok ? 0 : 1;
}
