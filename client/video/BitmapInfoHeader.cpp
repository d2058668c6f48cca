/*
 * Converts the picture header between its struct and 40 little-endian bytes, and builds headers
 * for 24-bit pictures. The Put and Get helpers advance a shared cursor, so the order of the calls
 * is the byte layout; writer and reader must list the fields in the same order.
 */
#include "client/video/BitmapInfoHeader.h"

#include "platform/bytes/LittleEndian.h"

namespace {

// The pointer is taken by reference, so each call leaves it at the next field.
void Put16(uint8_t*& p, uint16_t v) {
    plat::StoreU16(p, v);
    p += 2;
}

void Put32(uint8_t*& p, uint32_t v) {
    plat::StoreU32(p, v);
    p += 4;
}

uint16_t Get16(const uint8_t*& p) {
    const uint16_t v = plat::LoadU16(p);
    p += 2;
    return v;
}

uint32_t Get32(const uint8_t*& p) {
    const uint32_t v = plat::LoadU32(p);
    p += 4;
    return v;
}

} // namespace

// Nine 4-byte and two 2-byte fields fill the 40 bytes exactly. Signed fields pass through unsigned
// casts that keep their bits, so negative values survive a round trip.
void WriteLE(const BITMAPINFOHEADER& h, std::span<uint8_t, kBitmapInfoHeaderSize> out) {
    uint8_t* p = out.data();
    Put32(p, h.biSize);
    Put32(p, static_cast<uint32_t>(h.biWidth));
    Put32(p, static_cast<uint32_t>(h.biHeight));
    Put16(p, h.biPlanes);
    Put16(p, h.biBitCount);
    Put32(p, h.biCompression);
    Put32(p, h.biSizeImage);
    Put32(p, static_cast<uint32_t>(h.biXPelsPerMeter));
    Put32(p, static_cast<uint32_t>(h.biYPelsPerMeter));
    Put32(p, h.biClrUsed);
    Put32(p, h.biClrImportant);
}

BITMAPINFOHEADER ReadBitmapInfoHeaderLE(std::span<const uint8_t, kBitmapInfoHeaderSize> in) {
    const uint8_t* p = in.data();
    BITMAPINFOHEADER h;
    h.biSize = Get32(p);
    h.biWidth = static_cast<int32_t>(Get32(p));
    h.biHeight = static_cast<int32_t>(Get32(p));
    h.biPlanes = Get16(p);
    h.biBitCount = Get16(p);
    h.biCompression = Get32(p);
    h.biSizeImage = Get32(p);
    h.biXPelsPerMeter = static_cast<int32_t>(Get32(p));
    h.biYPelsPerMeter = static_cast<int32_t>(Get32(p));
    h.biClrUsed = Get32(p);
    h.biClrImportant = Get32(p);
    return h;
}

void FillBitmapInfoHeader24(BITMAPINFOHEADER& header, int32_t width, int32_t height) {
    header = BITMAPINFOHEADER{};
    header.biSize = kBitmapInfoHeaderSize;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Multiplied in 64 bits to avoid signed overflow, then cut to 32; 320 x 240 gives 230400.
    header.biSizeImage = static_cast<uint32_t>(int64_t{width} * height * 3);
}
