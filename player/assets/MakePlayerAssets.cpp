// Writes the two data files the player takes along beside itself: its icon
// (the ICO named by a disc's autorun) and the stored sound its sound test
// plays (raw PCM, 8 kHz, 8-bit unsigned, as the sound manager plays it).
//   MakePlayerAssets <icon path> <test sound path>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 32 × 32 icon of 32-bit pixels: a grey camera body with a teal lens on a
// transparent ground (the colours of the player's windows).
std::vector<uint8_t> Icon() {
    constexpr int kSize = 32;
    std::vector<uint8_t> image;
    // BITMAPINFOHEADER; the height counts the colour and the mask rows.
    Put32(image, 40);
    Put32(image, kSize);
    Put32(image, kSize * 2);
    Put16(image, 1);
    Put16(image, 32);
    Put32(image, 0);
    Put32(image, kSize * kSize * 4);
    Put32(image, 0);
    Put32(image, 0);
    Put32(image, 0);
    Put32(image, 0);
    for (int row = kSize - 1; row >= 0; --row) { // bottom-up
        for (int x = 0; x < kSize; ++x) {
            const double dx = x - 13.5, dy = row - 15.5;
            const bool lens = dx * dx + dy * dy <= 36.0;
            const bool body = x >= 4 && x < 24 && row >= 8 && row < 24;
            const bool eyepiece = x >= 24 && x < 30 && row >= 11 && row < 21;
            uint8_t b = 0, g = 0, r = 0, a = 0;
            if (lens) {
                b = 155, g = 155, r = 65, a = 255;
            } else if (body || eyepiece) {
                b = 128, g = 128, r = 128, a = 255;
            }
            image.insert(image.end(), {b, g, r, a});
        }
    }
    // The AND mask (alpha governs; all rows zero), rows padded to 4 bytes.
    image.insert(image.end(), static_cast<size_t>(kSize * 4), 0);

    std::vector<uint8_t> file;
    Put16(file, 0); // reserved
    Put16(file, 1); // icon
    Put16(file, 1); // one image
    file.push_back(kSize);
    file.push_back(kSize);
    file.push_back(0); // no palette
    file.push_back(0);
    Put16(file, 1);  // planes
    Put16(file, 32); // bits
    Put32(file, static_cast<uint32_t>(image.size()));
    Put32(file, 6 + 16);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// A second and a half of an 800 Hz tone, faded in and out.
std::vector<uint8_t> TestSound() {
    constexpr int kRate = 8000;
    constexpr int kSamples = kRate * 3 / 2;
    std::vector<uint8_t> pcm(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const double fade = std::min({1.0, i / 400.0, (kSamples - i) / 400.0});
        const double v = std::sin(2.0 * M_PI * 800.0 * i / kRate) * 90.0 * fade;
        pcm[static_cast<size_t>(i)] = static_cast<uint8_t>(128 + static_cast<int>(std::lround(v)));
    }
    return pcm;
}

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <icon> <test sound>\n", argv[0]);
        return 2;
    }
    if (!Write(argv[1], Icon()) || !Write(argv[2], TestSound())) {
        std::fprintf(stderr, "cannot write the player's files\n");
        return 1;
    }
    return 0;
}
