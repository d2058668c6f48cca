// Writes a few well-formed inputs for the decoder fuzz target into a folder:
// real MJPEG frames of several sizes behind the target's 12-byte prefix.
//   video_decompress_fuzz_seeds <folder>

#include "client/video/Compress.h"
#include "fuzz/video/DecompressFuzzInput.h"
#include "platform/bytes/LittleEndian.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Replaces a file of the same name. The folder must exist already, since fopen creates none.
bool WriteSeed(const std::string& path, const std::vector<uint8_t>& input) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    std::fwrite(input.data(), 1, input.size(), file);
    std::fclose(file);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const struct {
        // A zero outWidth asks for the empty output header: byte 9 becomes 0, and Parse then
        // offers 64 * 64 * 3 = 12288 bytes, enough for the 64x48 picture's 9216.
        int32_t width, height, outWidth, outHeight;
    } shapes[] = {{16, 16, 16, 16}, {48, 32, 24, 16}, {64, 48, 0, 0}, {33, 17, 33, 17}, {96, 96, 95, 7}};
    // Probes: headers of no picture (their output size wrapped), a frame with
    // bytes after its end marker, and one cut short.
    const struct {
        int16_t width, height;
        int trailer; // > 0: bytes appended; < 0: bytes cut off
    } probes[] = {{16, -16, 0}, {16, 0, 0}, {-16, 16, 0}, {16, 16, 40}, {16, 16, -60}};
    int written = 0;
    for (const auto& s : shapes) {
        BITMAPINFOHEADER header;
        FillBitmapInfoHeader24(header, s.width, s.height);
        std::vector<uint8_t> pixels(header.biSizeImage);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // The sum wraps at 256, and i / 97 shifts the pattern every 97 bytes: byte 97 is 3589
            // + 1 = 3590, stored as 6.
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
        // 2 is nonzero, so Parse takes the sizes from bytes 10 and 11, and even, so the output
        // buffer keeps its full size.
        input[9] = s.outWidth == 0 ? 0 : 2;
        // Parse adds the 1 back: 95 is stored as 94 and read as 1 + 94 % 96 = 95. For a zero size
        // this wraps to 255, which Parse ignores because byte 9 is 0.
        input[10] = static_cast<uint8_t>(s.outWidth - 1);
        input[11] = static_cast<uint8_t>(s.outHeight - 1);
        input.insert(input.end(), frame.begin(), frame.end());
        // The number advances only for inputs that reach this point and runs on into the probes:
        // after five seeds the first probe is probe5.
        if (!WriteSeed(std::string(argv[1]) + "/seed" + std::to_string(written++), input)) {
            return 1;
        }
    }
    for (const auto& p : probes) {
        BITMAPINFOHEADER header;
        // The frame is 16x16 for every probe; only the prefix carries the probe's own width and
        // height.
        FillBitmapInfoHeader24(header, 16, 16);
        std::vector<uint8_t> pixels(header.biSizeImage, 0x5A);
        CCompress encoder(header, 10, 5000, MakeFourCC('m', 'j', 'p', 'g'));
        bool key = false;
        if (encoder.Compress(&header, pixels, key) == 0) {
            continue;
        }
        std::vector<uint8_t> frame(encoder.GetEncoded().begin(), encoder.GetEncoded().end());
        if (p.trailer > 0) {
            frame.insert(frame.end(), static_cast<size_t>(p.trailer), 0x55);
        } else if (p.trailer < 0) {
            // The min keeps the subtraction from wrapping: a frame shorter than the cut becomes
            // empty.
            frame.resize(frame.size() - std::min(frame.size(), static_cast<size_t>(-p.trailer)));
        }
        std::vector<uint8_t> input(DecompressFuzzInput::kPrefixBytes);
        // A negative side survives the cast: -16 is stored as 0xFFF0, and Parse reads it back
        // through int16_t as -16.
        plat::StoreU16(&input[0], static_cast<uint16_t>(p.width));
        plat::StoreU16(&input[2], static_cast<uint16_t>(p.height));
        input[4] = 24;
        // Taken after the trailer or cut, so the claimed size matches the bytes that follow. Bytes
        // 9 to 11 stay 0, which selects the empty output header.
        plat::StoreU32(&input[5], static_cast<uint32_t>(frame.size()));
        input.insert(input.end(), frame.begin(), frame.end());
        if (!WriteSeed(std::string(argv[1]) + "/probe" + std::to_string(written++), input)) {
            return 1;
        }
    }
    std::printf("%d seeds written\n", written);
    return 0;
}
