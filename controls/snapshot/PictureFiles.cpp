/*
 * Moves pictures between files, QImage and Rgb24. Loading reads the whole file into memory and
 * passes the bytes to LoadPictureBytes, which tries the PCX decoder and then Qt. Saving picks the
 * writer by format: BMP and PCX go through Rgb24 and our encoders, JPEG and TIFF through Qt.
 * Failures come back as a null image or false, and SaveAndVerify joins both directions.
 */
#include "controls/snapshot/PictureFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <cstdio>
#include <fstream>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kxsnap {

QImage ImageOf(const Rgb24& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3) {
        return {};
    }
    QImage image(picture.width, picture.height, QImage::Format_RGB888);
    if (image.isNull()) {
        return {};
    }
    const size_t row = static_cast<size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
        // Copied row by row because QImage pads its scan lines to 4 bytes and Rgb24 does not: at
        // width 5 a row has 15 bytes here and 16 in the image.
        std::copy_n(picture.rgb.data() + row * static_cast<size_t>(y), row, image.scanLine(y));
    }
    return image;
}

Rgb24 Rgb24Of(const QImage& image) {
    Rgb24 picture;
    if (image.isNull()) {
        return picture;
    }
    // After this each pixel is three bytes in red, green, blue order, whatever the source format
    // was; any alpha channel is lost.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    picture.width = rgb.width();
    picture.height = rgb.height();
    const size_t row = static_cast<size_t>(picture.width) * 3;
    picture.rgb.resize(row * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        std::copy_n(rgb.constScanLine(y), row, picture.rgb.data() + row * static_cast<size_t>(y));
    }
    return picture;
}

QImage LoadPictureBytes(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaxPictureFileBytes) {
        return {};
    }
    // A file that passes this short test but fails to decode is not given up: it falls through to
    // Qt's readers.
    if (LooksLikePcx(bytes)) {
        if (const std::optional<Rgb24> pcx = DecodePcx24(bytes)) {
            return ImageOf(*pcx);
        }
    }
    // Wraps the bytes without copying them, so they must stay alive and unchanged until the reader
    // is done.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kMaxPictureMegabytes);
    // Asking for the size first refuses an oversized picture before its pixels are decoded.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
                           static_cast<int64_t>(size.width()) * size.height() > kMaxPicturePixels)) {
        return {};
    }
    // Some readers cannot tell the size before reading (or tell a negative
    // one): the picture read is checked again.
    QImage image = reader.read();
    // A failed read gives a null image with sides of 0, which passes this test and is returned as
    // it is.
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide ||
        static_cast<int64_t>(image.width()) * image.height() > kMaxPicturePixels) {
        return {};
    }
    return image;
}

QImage LoadPictureFile(const std::string& path) {
    // Only a regular file that the name itself is: a link is not followed,
    // and a FIFO or device is refused without waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return {};
    }
    std::vector<uint8_t> bytes;
    struct stat st {};
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read even if the name is replaced meanwhile. An empty file is refused too.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              static_cast<uint64_t>(st.st_size) <= kMaxPictureFileBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            // A read may return less than asked, so it repeats until the buffer is full. An
            // interrupted call is tried again; 0 means the file became shorter than fstat said and
            // counts as failure.
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            ok = n > 0;
            done += ok ? static_cast<size_t>(n) : 0;
        }
    }
    ::close(fd);
    return ok ? LoadPictureBytes(bytes) : QImage();
}

namespace {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // An encoder's refusal arrives as an empty vector. It is tested before the file is opened,
    // because opening truncates whatever is there.
    if (bytes.empty()) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so an error such as a full disk may show only now; the state
    // must be tested after it.
    out.close();
    return static_cast<bool>(out);
}

bool WriteWithQt(const QImage& image, const std::string& path, const char* format, int quality) {
    QImageWriter writer(QString::fromStdString(path), format);
    // A negative quality leaves the writer's default, as for TIFF.
    if (quality >= 0) {
        writer.setQuality(quality);
    }
    return writer.write(image.convertToFormat(QImage::Format_RGB888));
}

} // namespace

bool SavePictureFile(const QImage& image, const std::string& path, PictureFormat format, int jpegQuality) {
    if (image.isNull() || path.empty() || path.size() > kMaxPathBytes) {
        return false;
    }
    switch (format) {
    case PictureFormat::Bmp:
        return WriteBytes(path, EncodeBmp24(Rgb24Of(image)));
    case PictureFormat::Pcx:
        return WriteBytes(path, EncodePcx24(Rgb24Of(image)));
    case PictureFormat::Jpeg:
        return WriteWithQt(image, path, "jpeg", jpegQuality);
    case PictureFormat::Tiff:
        return WriteWithQt(image, path, "tiff", -1);
    case PictureFormat::Wmf:
    case PictureFormat::Unknown:
        return false;
    }
    return false;
}

bool SaveAndVerify(const QImage& image, const std::string& path, PictureFormat format, int jpegQuality) {
    if (!SavePictureFile(image, path, format, jpegQuality)) {
        return false;
    }
    // Only the sizes are compared: JPEG changes the samples, so a comparison of pixels would
    // reject good files.
    const QImage back = LoadPictureFile(path);
    return !back.isNull() && back.size() == image.size();
}

} // namespace kxsnap
