// Writes a few well-formed inputs for the decoder fuzz target into a folder:
// real MJPEG frames of several sizes behind the target's 12-byte prefix.
//   video_decompress_fuzz_seeds <folder>

#include "client/video/Compress.h"
#include "fuzz/video/DecompressFuzzInput.h"
#include "platform/bytes/LittleEndian.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const struct {
        int32_t width, height, outWidth, outHeight;
    } shapes[] = {{16, 16, 16, 16}, {48, 32, 24, 16}, {64, 48, 0, 0}, {33, 17, 33, 17}, {96, 96, 95, 7}};
    int written = 0;
    for (const auto& s : shapes) {
        BITMAPINFOHEADER header;
        FillBitmapInfoHeader24(header, s.width, s.height);
        std::vector<uint8_t> pixels(header.biSizeImage);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>(i * 37 + i / 97);
        }
        CCompress encoder(header, 10, 5000, MakeFourCC('m', 'j', 'p', 'g'));
        bool key = false;
        if (encoder.Compress(&header, pixels, key) == 0) {
            continue;
        }
        const auto frame = encoder.GetEncoded();
        std::vector<uint8_t> input(DecompressFuzzInput::kPrefixBytes);
        plat::StoreU16(&input[0], static_cast<uint16_t>(s.width));
        plat::StoreU16(&input[2], static_cast<uint16_t>(s.height));
        input[4] = 24;
        plat::StoreU32(&input[5], static_cast<uint32_t>(frame.size()));
        input[9] = s.outWidth == 0 ? 0 : 2;
        input[10] = static_cast<uint8_t>(s.outWidth - 1);
        input[11] = static_cast<uint8_t>(s.outHeight - 1);
        input.insert(input.end(), frame.begin(), frame.end());
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(written++);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        std::fwrite(input.data(), 1, input.size(), file);
        std::fclose(file);
    }
    std::printf("%d seeds written\n", written);
    return 0;
}
