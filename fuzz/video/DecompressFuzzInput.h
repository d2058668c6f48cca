#pragma once

#include "client/video/BitmapInfoHeader.h"
#include "platform/bytes/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <span>

// How the decoder fuzz target reads its input: a 12-byte prefix that chooses
// the frame header and the output picture, then the frame bytes.
//   0-1  stream width (signed 16-bit)    2-3  stream height (signed 16-bit)
//   4    bit count                        5-8  biSizeImage the header claims
//   9    output: 0 empty header (filled from the stream), else the sizes below
//   10   output width - 1                 11   output height - 1 (both 0..95);
//        an odd byte 9 also makes the output buffer one byte short
struct DecompressFuzzInput {
    static constexpr size_t kPrefixBytes = 12;

    BITMAPINFOHEADER inHeader;
    BITMAPINFOHEADER outHeader;
    size_t outCapacity = 0;
    std::span<const uint8_t> frame;

    static bool Parse(std::span<const uint8_t> bytes, DecompressFuzzInput& input) {
        if (bytes.size() < kPrefixBytes) {
            return false;
        }
        input.inHeader = BITMAPINFOHEADER{};
        input.inHeader.biSize = kBitmapInfoHeaderSize;
        input.inHeader.biWidth = static_cast<int16_t>(plat::LoadU16(&bytes[0]));
        input.inHeader.biHeight = static_cast<int16_t>(plat::LoadU16(&bytes[2]));
        input.inHeader.biPlanes = 1;
        input.inHeader.biBitCount = bytes[4];
        input.inHeader.biCompression = MakeFourCC('m', 'j', 'p', 'g');
        input.inHeader.biSizeImage = plat::LoadU32(&bytes[5]);
        input.outHeader = BITMAPINFOHEADER{};
        if (bytes[9] == 0) {
            input.outCapacity = 64 * 64 * 3;
        } else {
            FillBitmapInfoHeader24(input.outHeader, 1 + bytes[10] % 96, 1 + bytes[11] % 96);
            input.outCapacity = input.outHeader.biSizeImage - (bytes[9] & 1);
        }
        input.frame = bytes.subspan(kPrefixBytes);
        return true;
    }
};
