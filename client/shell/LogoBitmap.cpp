/*
 * Reads a small 24-bit BMP into memory and refuses other kinds. ReadLogoBitmap loads no more of
 * the file than the headers and the largest accepted pixel block; ParseLogoBitmap checks the
 * headers and copies the rows in file order.
 */
#include "client/shell/LogoBitmap.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/bytes/LittleEndian.h"

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;

} // namespace

std::optional<LogoBitmap> ParseLogoBitmap(std::span<const uint8_t> fileBytes) {
    if (fileBytes.size() < kFileHeaderBytes + kInfoHeaderBytes || fileBytes[0] != 'B' ||
        fileBytes[1] != 'M') {
        return std::nullopt;
    }
    const auto info = fileBytes.subspan(kFileHeaderBytes);
    const auto width = static_cast<int32_t>(plat::LoadU32(info.data() + 4));
    const auto rawHeight = static_cast<int32_t>(plat::LoadU32(info.data() + 8));
    const uint16_t bitCount = plat::LoadU16(info.data() + 14);
    // The bounds on the sides keep the negation below from overflowing and the buffer at 12288 *
    // 4096 bytes or less.
    if (plat::LoadU32(info.data()) < kInfoHeaderBytes || bitCount != 24 || width <= 0 ||
        width > kLogoMaxSide || rawHeight == 0 || rawHeight < -kLogoMaxSide || rawHeight > kLogoMaxSide) {
        return std::nullopt;
    }
    LogoBitmap bitmap;
    bitmap.width = width;
    bitmap.height = rawHeight < 0 ? -rawHeight : rawHeight;
    bitmap.topDown = rawHeight < 0;
    // Rounds up to a multiple of 4: a width of 5 needs 15 bytes, and (15 + 3) & ~3 makes that 16.
    bitmap.strideBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    bitmap.pixels.assign(static_cast<size_t>(bitmap.strideBytes) * static_cast<size_t>(bitmap.height), 0);
    const auto available = fileBytes.subspan(kFileHeaderBytes + kInfoHeaderBytes);
    // The smallest of the three sizes, so the copy neither reads past the file nor writes past the
    // picture.
    const size_t take = std::min({available.size(), kLogoMaxPixelBytes, bitmap.pixels.size()});
    std::memcpy(bitmap.pixels.data(), available.data(), take);
    return bitmap;
}

std::optional<LogoBitmap> ReadLogoBitmap(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(kFileHeaderBytes + kInfoHeaderBytes + kLogoMaxPixelBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer ends the read early; gcount keeps only the bytes that
    // arrived, so the parser sees the real length.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return ParseLogoBitmap(bytes);
}
