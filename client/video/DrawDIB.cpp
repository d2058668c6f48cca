#include "client/video/DrawDIB.h"

#include "client/video/BaseWndCore.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

QRect ToQRect(const CRect& r) {
    return {r.left, r.top, r.Width(), r.Height()};
}

// The caller's picture: 24-bit BGR rows of width * 3 bytes, bottom row first.
struct BottomUp {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    // The row seen at y from the top of the picture.
    const uint8_t* Row(int32_t y) const {
        return bits + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 3;
    }
};

// One pixel as 0x00RRGGBB. Reads four bytes, so never for the last pixel of
// the picture's last row, where the fourth lies past the caller's pixels.
uint32_t Load4(const uint8_t* bgr) {
    uint32_t v = 0;
    std::memcpy(&v, bgr, sizeof v);
    return qFromLittleEndian(v) & 0x00FFFFFFu;
}

uint32_t Load3(const uint8_t* bgr) {
    return (static_cast<uint32_t>(bgr[2]) << 16) | (static_cast<uint32_t>(bgr[1]) << 8) | bgr[0];
}

// Where a stretch writes: the pixel at the top left of its rectangle and the
// distance between rows, in a 32-bit image.
struct Out {
    uint8_t* bits = nullptr;
    qsizetype stride = 0;

    uint32_t* Line(int y) const {
        return reinterpret_cast<uint32_t*>(bits + static_cast<qsizetype>(y) * stride);
    }
};

// One row at 1:1: w pixels of 24-bit BGR to opaque 32-bit pixels. Four pixels
// come from three four-byte loads of exactly their twelve bytes.
void ConvertRowPlain(const uint8_t* in, uint32_t* out, int w) {
    int x = 0;
    for (; x + 4 <= w; x += 4, in += 12) {
        uint32_t a = 0;
        uint32_t b = 0;
        uint32_t c = 0;
        std::memcpy(&a, in, 4);
        std::memcpy(&b, in + 4, 4);
        std::memcpy(&c, in + 8, 4);
        a = qFromLittleEndian(a);
        b = qFromLittleEndian(b);
        c = qFromLittleEndian(c);
        out[x] = 0xFF000000u | (a & 0x00FFFFFFu);
        out[x + 1] = 0xFF000000u | (a >> 24) | ((b & 0x0000FFFFu) << 8);
        out[x + 2] = 0xFF000000u | (b >> 16) | ((c & 0x000000FFu) << 16);
        out[x + 3] = 0xFF000000u | (c >> 8);
    }
    for (; x < w; ++x, in += 3) {
        out[x] = 0xFF000000u | Load3(in);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same with SSSE3: sixteen pixels from three 16-byte loads of exactly
// their 48 bytes, spread to four bytes each by one shuffle per four pixels.
// The picture's bytes are little-endian BGR, as the shuffle takes them.
__attribute__((target("ssse3"))) void ConvertRowSsse3(const uint8_t* in, uint32_t* out, int w) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 16 <= w; x += 16, in += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        __m128i* o = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(o, _mm_or_si128(_mm_shuffle_epi8(a, spread), opaque));
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), opaque));
        _mm_storeu_si128(o + 2, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), opaque));
        _mm_storeu_si128(o + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), opaque));
    }
    // Then four at a time from exactly their twelve bytes (eight, then four):
    // the runs of a stretch are short, so this part counts too.
    for (; x + 4 <= w; x += 4, in += 12) {
        int32_t last = 0;
        std::memcpy(&last, in + 8, 4);
        const __m128i twelve = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)),
                                                  _mm_cvtsi32_si128(last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_shuffle_epi8(twelve, spread), opaque));
    }
    ConvertRowPlain(in, out + x, w - x);
}

const auto ConvertRow = [] {
    __builtin_cpu_init(); // this may run before the run-time library's own set-up
    return __builtin_cpu_supports("ssse3") ? ConvertRowSsse3 : ConvertRowPlain;
}();
#else
const auto ConvertRow = ConvertRowPlain;
#endif

// Target columns [0, safe) read source pixels left of the picture's last
// column, where a four-byte load stays inside the row.
template <typename Column>
int SafeColumns(const BottomUp& picture, const QRect& source, int w, Column column) {
    int safe = w;
    while (safe > 0 && source.left() + column(safe - 1) >= picture.width - 1) {
        --safe;
    }
    return safe;
}

// Target columns that take source columns one after the other: such a run is
// converted as at 1:1.
struct ColumnRun {
    int32_t target = 0;
    int32_t source = 0;
    int32_t length = 0;
};

// Nearest pixel: each target pixel takes the source pixel under its centre.
// Source rows here are counted from the top of the picture. A target row that
// takes the same source row as the one above it is copied from that one.
void StretchNearest(const BottomUp& picture, const QRect& source, const Out& out, int w, int h) {
    const bool sameWidth = source.width() == w;
    thread_local std::vector<int32_t> columns;
    thread_local std::vector<ColumnRun> runs;
    columns.resize(static_cast<size_t>(w));
    runs.clear();
    for (int x = 0; x < w; ++x) {
        const int64_t sx = (static_cast<int64_t>(2 * x + 1) * source.width()) / (2 * static_cast<int64_t>(w));
        columns[static_cast<size_t>(x)] = static_cast<int32_t>(sx);
        if (!runs.empty() && runs.back().source + runs.back().length == sx) {
            ++runs.back().length;
        } else {
            runs.push_back({x, static_cast<int32_t>(sx), 1});
        }
    }
    // A picture made a little smaller keeps long runs (703 of 704 columns
    // come in runs of about 46 when it loses 15); a larger or much smaller
    // one has runs of one, and those are taken pixel by pixel.
    const bool byRuns = !sameWidth && runs.size() * 8 <= static_cast<size_t>(w);
    const int32_t* column = columns.data();
    const int safe = SafeColumns(picture, source, w, [column](int x) { return column[x]; });
    int64_t previous = -1;
    for (int y = 0; y < h; ++y) {
        const int64_t sy =
            (static_cast<int64_t>(2 * y + 1) * source.height()) / (2 * static_cast<int64_t>(h));
        uint32_t* line = out.Line(y);
        if (sy == previous) {
            std::memcpy(line, out.Line(y - 1), static_cast<size_t>(w) * 4);
            continue;
        }
        previous = sy;
        const uint8_t* in =
            picture.Row(source.top() + static_cast<int32_t>(sy)) + static_cast<size_t>(source.left()) * 3;
        if (sameWidth) {
            ConvertRow(in, line, w);
            continue;
        }
        if (byRuns) {
            for (const ColumnRun& run : runs) {
                ConvertRow(in + static_cast<size_t>(run.source) * 3, line + run.target, run.length);
            }
            continue;
        }
        for (int x = 0; x < safe; ++x) {
            line[x] = 0xFF000000u | Load4(in + static_cast<size_t>(column[x]) * 3);
        }
        for (int x = safe; x < w; ++x) {
            line[x] = 0xFF000000u | Load3(in + static_cast<size_t>(column[x]) * 3);
        }
    }
}

// One axis of a bilinear stretch: the first of the two source pixels and the
// weight (0..256) of the second, for each target pixel.
struct Taps {
    std::vector<int32_t> first;
    std::vector<uint32_t> weight;
};

void MakeTaps(Taps& taps, int32_t sourceLength, int targetLength) {
    taps.first.resize(static_cast<size_t>(targetLength));
    taps.weight.resize(static_cast<size_t>(targetLength));
    // Positions in 1/256 of a source pixel, centre to centre, kept inside the
    // source so that the second pixel is there too.
    for (int i = 0; i < targetLength; ++i) {
        int64_t pos = ((static_cast<int64_t>(2 * i + 1) * sourceLength * 256) /
                       (2 * static_cast<int64_t>(targetLength))) -
                      128;
        pos = std::clamp<int64_t>(pos, 0, static_cast<int64_t>(sourceLength - 1) * 256);
        int32_t first = static_cast<int32_t>(pos >> 8);
        uint32_t weight = static_cast<uint32_t>(pos & 0xFF);
        if (first >= sourceLength - 1 && sourceLength > 1) {
            first = sourceLength - 2;
            weight = 256;
        }
        taps.first[static_cast<size_t>(i)] = first;
        taps.weight[static_cast<size_t>(i)] = weight;
    }
}

// A pixel spread out to one 16-bit lane per channel (blue, red, green from
// the bottom), so that one multiply weighs all three without carries.
uint64_t Spread(uint32_t rgb) {
    return (rgb & 0x00FF00FFu) | (static_cast<uint64_t>(rgb & 0x0000FF00u) << 24);
}

uint32_t Gather(uint64_t lanes) {
    return (static_cast<uint32_t>(lanes) & 0x00FF00FFu) | (static_cast<uint32_t>(lanes >> 24) & 0x0000FF00u);
}

// Mixes two spread pixels, b weighing weight/256.
uint64_t Mix(uint64_t a, uint64_t b, uint32_t weight) {
    return ((a * (256 - weight) + b * weight) >> 8) & 0x000000FF00FF00FFull;
}

// Bilinear, for painters that ask for smooth scaling.
void StretchBilinear(const BottomUp& picture, const QRect& source, const Out& out, int w, int h) {
    thread_local Taps columns;
    thread_local Taps rows;
    MakeTaps(columns, source.width(), w);
    MakeTaps(rows, source.height(), h);
    const int32_t* first = columns.first.data();
    const uint32_t* weight = columns.weight.data();
    // The second pixel of a pair is read too: one column further right.
    const int32_t second = source.width() > 1 ? 1 : 0;
    const int safe = SafeColumns(picture, source, w, [first, second](int x) { return first[x] + second; });
    const int32_t lastRow = source.height() - 1;
    for (int y = 0; y < h; ++y) {
        const int32_t row = rows.first[static_cast<size_t>(y)];
        const uint32_t wy = rows.weight[static_cast<size_t>(y)];
        const size_t left = static_cast<size_t>(source.left()) * 3;
        const uint8_t* upper = picture.Row(source.top() + row) + left;
        const uint8_t* lower = picture.Row(source.top() + std::min(row + 1, lastRow)) + left;
        uint32_t* line = out.Line(y);
        for (int x = 0; x < safe; ++x) {
            const size_t a = static_cast<size_t>(first[x]) * 3;
            const size_t b = a + static_cast<size_t>(second) * 3;
            const uint64_t top = Mix(Spread(Load4(upper + a)), Spread(Load4(upper + b)), weight[x]);
            const uint64_t bottom = Mix(Spread(Load4(lower + a)), Spread(Load4(lower + b)), weight[x]);
            line[x] = 0xFF000000u | Gather(Mix(top, bottom, wy));
        }
        for (int x = safe; x < w; ++x) {
            const size_t a = static_cast<size_t>(first[x]) * 3;
            const size_t b = a + static_cast<size_t>(second) * 3;
            const uint64_t top = Mix(Spread(Load3(upper + a)), Spread(Load3(upper + b)), weight[x]);
            const uint64_t bottom = Mix(Spread(Load3(lower + a)), Spread(Load3(lower + b)), weight[x]);
            line[x] = 0xFF000000u | Gather(Mix(top, bottom, wy));
        }
    }
}

// The painter's image, when the stretch may write r straight into it: a
// 32-bit image of its own (not shared with a copy), drawn without a transform
// beyond a shift, clip, opacity or blending that would change opaque pixels.
// Null otherwise. A shift by a fraction of a pixel lands where Qt would blit
// the picture: on the rounded pixel.
QImage* DirectTarget(QPainter& painter, const QRect& r) {
    QPaintDevice* device = painter.device();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        return nullptr;
    }
    const QPainter::CompositionMode mode = painter.compositionMode();
    const QTransform shift = painter.combinedTransform();
    if (!image->isDetached() || painter.hasClipping() || painter.opacity() < 1.0 ||
        shift.type() > QTransform::TxTranslate ||
        (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) ||
        image->devicePixelRatio() != 1.0) {
        return nullptr;
    }
    if (!image->rect().contains(shift.mapRect(r))) {
        return nullptr;
    }
    return image;
}

// Stretches the source part of the picture into r, right side up, in one pass:
// straight into the painter's image when it allows, else into a top-down
// buffer that is then copied 1:1. Qt would otherwise convert and flip the whole
// picture on every draw.
void StretchPicture(QPainter& painter, const CRect& r, const QRect& source, const BottomUp& picture) {
    const int w = r.Width();
    const int h = r.Height();
    if (w <= 0 || h <= 0) {
        return;
    }
    const bool smooth = painter.renderHints().testFlag(QPainter::SmoothPixmapTransform);
    const auto stretch = [&](const Out& out) {
        if (smooth) {
            StretchBilinear(picture, source, out, w, h);
        } else {
            StretchNearest(picture, source, out, w, h);
        }
    };
    const QRect rect = ToQRect(r);
    if (QImage* image = DirectTarget(painter, rect)) {
        const QPoint at = painter.combinedTransform().map(rect.topLeft());
        stretch(Out{image->scanLine(at.y()) + static_cast<qsizetype>(at.x()) * 4, image->bytesPerLine()});
        return;
    }
    // Reused between draws; it only grows. Writing through scanLine detaches
    // it should a paint device still hold a copy of the last picture.
    thread_local QImage buffer;
    if (buffer.width() < w || buffer.height() < h) {
        buffer = QImage(std::max(buffer.width(), w), std::max(buffer.height(), h), QImage::Format_RGB32);
        if (buffer.isNull()) {
            return;
        }
    }
    stretch(Out{buffer.scanLine(0), buffer.bytesPerLine()});
    painter.drawImage(QPoint(r.left, r.top), buffer, QRect(0, 0, w, h));
}

} // namespace

CRect DrawDIB(QPainter& painter, const CRect& target, const CRect& source, std::span<const uint8_t> pixels,
              const BITMAPINFOHEADER& header, const QBrush& bars, bool maintainAspectRatio) {
    const int32_t width = header.biWidth;
    const int32_t height = header.biHeight;
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        return {};
    }
    const BottomUp picture{pixels.data(), width, height};
    const QRect whole(0, 0, width, height);

    if (!maintainAspectRatio) {
        StretchPicture(painter, target, whole, picture);
        return target;
    }
    const CRect r = CBaseWndCore::FitPicture(source, target);
    if (r.top != 0) {
        painter.fillRect(ToQRect({0, 0, target.right, r.top}), bars);
        painter.fillRect(ToQRect({0, r.bottom, target.right, target.bottom}), bars);
    }
    if (r.left != 0) {
        painter.fillRect(ToQRect({0, 0, r.left, target.bottom}), bars);
        painter.fillRect(ToQRect({r.right, 0, target.right, target.bottom}), bars);
    }
    // The source rectangle counts rows from the bottom; the stretch counts them
    // from the top. Only the part inside the picture is drawn, and a rectangle
    // with nothing of the picture in it stands for the whole picture.
    QRect part =
        QRect(source.left, height - source.bottom, source.Width(), source.Height()).intersected(whole);
    if (part.isEmpty()) {
        part = whole;
    }
    StretchPicture(painter, r, part, picture);
    return r;
}
