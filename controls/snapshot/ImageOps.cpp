/*
 * Pixel filters that take an image by const reference and return the result, leaving the input as
 * it was. Most convert to 32-bit RGB first, so the loops can read each row as QRgb values; alpha
 * is dropped on the way. Tone changes compute a table of 256 entries and map each sample through
 * it, saturation and hue go through HSL, and sharpening and edges read neighbouring pixels from an
 * unmodified source. Strengths are mostly in thousandths, with 0 returning the image unchanged,
 * format included.
 */
#include "controls/snapshot/ImageOps.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace kxsnap::ops {

namespace {

// An image already in this format comes back sharing its pixels. The filters rely on scanLine,
// which detaches before writing, to keep the caller's image intact.
QImage Rgb32(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

uint8_t Clamp8(long v) {
    return static_cast<uint8_t>(std::clamp(v, 0L, 255L));
}

// Applies one table to the three channels of every pixel.
QImage MapSamples(const QImage& image, const std::array<uint8_t, 256>& table) {
    QImage out = Rgb32(image);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgb(table[qRed(p)], table[qGreen(p)], table[qBlue(p)]);
        }
    }
    return out;
}

// Evaluates f once per possible sample value instead of once per pixel. Clamp8 limits the results,
// so f may return values outside 0..255.
template <class F> std::array<uint8_t, 256> Table(F f) {
    std::array<uint8_t, 256> t{};
    for (int s = 0; s < 256; ++s) {
        t[static_cast<size_t>(s)] = Clamp8(f(s));
    }
    return t;
}

// Calls f with hue and saturation by reference for each pixel and keeps the lightness. f must
// leave the hue at -1 or above and the saturation within 0..255, the ranges QColor accepts.
template <class F> QImage MapHsl(const QImage& image, F f) {
    QImage out = Rgb32(image);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            QColor c = QColor::fromRgb(line[x]).toHsl();
            int h = c.hslHue();
            int s = c.hslSaturation();
            f(h, s);
            line[x] = QColor::fromHsl(h, s, c.lightness()).rgb();
        }
    }
    return out;
}

// Weighted brightness; the weights add up to 1000, and the 500 rounds to nearest. Pure red gives
// (299 * 255 + 500) / 1000 = 76 and white gives 255, so the result is always a valid index into
// 256 entries.
long Luma(QRgb p) {
    return (299L * qRed(p) + 587L * qGreen(p) + 114L * qBlue(p) + 500) / 1000;
}

} // namespace

// An amount of 1000 adds the full range of 255. An amount of 100 adds 25.5, rounded to 26, so a
// sample of 240 becomes 266 and is clamped to 255.
QImage ChangeIntensity(const QImage& image, int amount) {
    if (amount == 0) {
        return image;
    }
    const long add = std::lround(amount * 255.0 / 1000.0);
    return MapSamples(image, Table([add](int s) { return s + add; }));
}

// Scales each sample's distance from the middle value 128. At 500 the factor is 1.5, so 200
// becomes 128 + 72 * 1.5 = 236; at -1000 the factor is 0 and every sample becomes 128.
QImage ChangeContrast(const QImage& image, int amount) {
    if (amount == 0) {
        return image;
    }
    const double f = (1000.0 + std::clamp(amount, -1000, 1000)) / 1000.0;
    return MapSamples(image, Table([f](int s) { return std::lround(128.0 + (s - 128) * f); }));
}

// Gamma is in hundredths, so 100 means no change; zero and negative values return the image as it
// is and never reach the division. At 200 the exponent is 0.5 and a sample of 64 rises to 128,
// while 0 and 255 stay put.
QImage GammaCorrect(const QImage& image, int gamma) {
    if (gamma == 100 || gamma <= 0) {
        return image;
    }
    const double exponent = 100.0 / gamma;
    return MapSamples(image, Table([exponent](int s) { return std::lround(255.0 * std::pow(s / 255.0, exponent)); }));
}

// Multiplies the saturation, so grey pixels stay grey at any amount. At -1000 the factor is 0 and
// all colour is removed.
QImage ChangeSaturation(const QImage& image, int amount) {
    if (amount == 0) {
        return image;
    }
    const double f = (1000.0 + std::clamp(amount, -1000, 1000)) / 1000.0;
    return MapHsl(image, [f](int&, int& s) { s = static_cast<int>(std::clamp(std::lround(s * f), 0L, 255L)); });
}

// The amount is in tenths of a degree, and the division drops the rest: anything from -9 to 9
// changes nothing.
QImage ChangeHue(const QImage& image, int amount) {
    const int degrees = amount / 10 % 360;
    if (degrees == 0) {
        return image;
    }
    return MapHsl(image, [degrees](int& h, int&) {
        if (h >= 0) { // -1: no hue (grey)
            // In C++ the remainder of a negative number is negative, so 360 is added before the
            // second remainder. Hue 10 turned by -30 gives -20, then 340.
            h = ((h + degrees) % 360 + 360) % 360;
        }
    });
}

// Moves each sample away from the average of its 3 by 3 block, or towards it when the amount is
// negative. With sample 100, average 80 and amount 500 the result is 100 + 20 * 0.5 = 110; at
// -1000 the result is the average itself.
QImage Sharpen(const QImage& image, int amount) {
    if (amount == 0) {
        return image;
    }
    const QImage src = Rgb32(image);
    // Reads stay on src and writes go to out, which gets its own pixels at the first scanLine.
    // Working in one image would mix already sharpened neighbours into the average.
    QImage out = src;
    const double k = std::clamp(amount, -1000, 1000) / 1000.0;
    const int w = src.width();
    const int h = src.height();
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            long sum[3] = {0, 0, 0};
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                // Rows and columns outside the image repeat the border pixel, so each block has
                // nine samples.
                const int yy = std::clamp(y + dy, 0, h - 1);
                const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(yy));
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb p = line[std::clamp(x + dx, 0, w - 1)];
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    ++n;
                }
            }
            const QRgb p = reinterpret_cast<const QRgb*>(src.constScanLine(y))[x];
            const int s[3] = {qRed(p), qGreen(p), qBlue(p)};
            uint8_t r[3];
            for (int c = 0; c < 3; ++c) {
                const double blur = static_cast<double>(sum[c]) / n;
                r[c] = Clamp8(std::lround(s[c] + (s[c] - blur) * k));
            }
            dst[x] = qRgb(r[0], r[1], r[2]);
        }
    }
    return out;
}

// Like ChangeContrast, but pivots on the picture's own mean brightness instead of 128. With a mean
// of 90 and an amount of 500, a sample of 110 becomes 90 + 20 * 1.5 = 120.
QImage HistoContrast(const QImage& image, int amount) {
    if (amount == 0 || image.isNull()) {
        return image;
    }
    const QImage src = Rgb32(image);
    std::array<uint64_t, 256> histogram{};
    for (int y = 0; y < src.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            ++histogram[static_cast<size_t>(Luma(line[x]))];
        }
    }
    uint64_t total = 0;
    uint64_t weighted = 0;
    for (size_t i = 0; i < histogram.size(); ++i) {
        total += histogram[i];
        weighted += histogram[i] * i;
    }
    const double mean = total ? static_cast<double>(weighted) / static_cast<double>(total) : 128.0;
    const double f = (1000.0 + std::clamp(amount, -1000, 1000)) / 1000.0;
    return MapSamples(src, Table([mean, f](int s) { return std::lround(mean + (s - mean) * f); }));
}

// Equalizes red, green and blue separately, so the balance between the channels can shift. The
// null check also keeps the pixel total above zero for the division.
QImage HistoEqualize(const QImage& image) {
    if (image.isNull()) {
        return image;
    }
    QImage out = Rgb32(image);
    std::array<std::array<uint64_t, 256>, 3> histogram{};
    for (int y = 0; y < out.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(out.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            ++histogram[0][static_cast<size_t>(qRed(line[x]))];
            ++histogram[1][static_cast<size_t>(qGreen(line[x]))];
            ++histogram[2][static_cast<size_t>(qBlue(line[x]))];
        }
    }
    const double total = static_cast<double>(out.width()) * out.height();
    std::array<std::array<uint8_t, 256>, 3> tables{};
    for (size_t c = 0; c < 3; ++c) {
        uint64_t running = 0;
        for (size_t s = 0; s < 256; ++s) {
            running += histogram[c][s];
            // Each value maps to the share of samples at or below it. If half of a channel's
            // samples are at or below s, then s becomes 127.5, rounded to 128.
            tables[c][s] = Clamp8(std::lround(255.0 * static_cast<double>(running) / total));
        }
    }
    // A second pass is needed because the tables are complete only after every pixel has been
    // counted.
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgb(tables[0][static_cast<size_t>(qRed(p))], tables[1][static_cast<size_t>(qGreen(p))],
                           tables[2][static_cast<size_t>(qBlue(p))]);
        }
    }
    return out;
}

// The result has one byte per pixel. Rows are fetched with scanLine because QImage pads them to
// four bytes, so they need not be contiguous.
QImage GrayScale(const QImage& image) {
    if (image.isNull()) {
        return image;
    }
    const QImage src = Rgb32(image);
    QImage out(src.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < src.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < src.width(); ++x) {
            dst[x] = Clamp8(Luma(line[x]));
        }
    }
    return out;
}

// Grey formats are accepted without a scan. Other images count as grey if all three channels agree
// in every pixel, and the scan stops at the first that differs. A null image is not grey.
bool IsGrayScale(const QImage& image) {
    if (image.isNull()) {
        return false;
    }
    if (image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16) {
        return true;
    }
    const QImage src = Rgb32(image);
    for (int y = 0; y < src.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            if (qRed(line[x]) != qGreen(line[x]) || qGreen(line[x]) != qBlue(line[x])) {
                return false;
            }
        }
    }
    return true;
}

// Depths other than 8 and 16 give 24 bits. For 8 bits the palette is chosen by Qt, and pixels take
// the closest colour without dithering.
QImage ColorRes(const QImage& image, int bitsPerPixel) {
    if (image.isNull()) {
        return image;
    }
    switch (bitsPerPixel) {
    case 8:
        return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AutoColor);
    case 16:
        return image.convertToFormat(QImage::Format_RGB16);
    default:
        return image.convertToFormat(QImage::Format_RGB888);
    }
}

// Groups formats into the three depths ColorRes offers, not their exact storage size: 32-bit and
// 1-bit images both report 24.
int BitsPerPixel(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return 8;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444:
    case QImage::Format_Grayscale16:
        return 16;
    default:
        return 24;
    }
}

// Adds the absolute difference between a pixel and its four direct neighbours, so flat areas keep
// their value and edges get brighter.
QImage EdgeEnhance(const QImage& image) {
    if (image.isNull()) {
        return image;
    }
    const QImage src = Rgb32(image);
    QImage out = src;
    const int w = src.width();
    const int h = src.height();
    for (int y = 0; y < h; ++y) {
        const auto* up = reinterpret_cast<const QRgb*>(src.constScanLine(std::max(0, y - 1)));
        const auto* mid = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        const auto* down = reinterpret_cast<const QRgb*>(src.constScanLine(std::min(h - 1, y + 1)));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb l = mid[std::max(0, x - 1)];
            const QRgb r = mid[std::min(w - 1, x + 1)];
            const QRgb c = mid[x];
            auto edge = [&](int (*ch)(QRgb)) {
                // With a centre of 100 and four neighbours of 90 this is 400 - 360 = 40, and the
                // sample becomes 140. At the border the pixel stands in for its missing neighbour,
                // which then contributes no difference.
                const long lap = 4L * ch(c) - ch(l) - ch(r) - ch(up[x]) - ch(down[x]);
                return Clamp8(ch(c) + std::labs(lap));
            };
            dst[x] = qRgb(edge(qRed), edge(qGreen), edge(qBlue));
        }
    }
    return out;
}

} // namespace kxsnap::ops
