#pragma once

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace snaptest {

// A camera-sized picture with every pixel different enough to catch moved rows or swapped channels.
inline QImage CameraPicture(int width = 704, int height = 480) {
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, qRgb((x * 3) & 0xFF, (y * 5) & 0xFF, (x + 2 * y) & 0xFF));
        }
    }
    return picture;
}

// A smooth picture (no sharp edges), which lossy formats keep within a few levels.
inline QImage SmoothPicture(int width = 704, int height = 480) {
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
        }
    }
    return picture;
}

// Runs a command and returns its standard output (binary), or "" on failure.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return out;
    }
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    const int rc = pclose(pipe);
    if (status) {
        *status = rc;
    }
    return out;
}

// The picture netpbm's reader for a file gives (its PPM output read back), or a null image.
inline QImage ReadWithNetpbm(const std::string& tool, const std::string& file) {
    int status = -1;
    const std::string ppm = RunCommand(tool + " '" + file + "' 2>/dev/null", &status);
    if (status != 0) {
        return {};
    }
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(ppm.data()), static_cast<int>(ppm.size()));
    return image;
}

// Largest difference of any sample between two pictures of the same size (-1 when the sizes differ).
inline int MaxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) {
        return -1;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

// The files below a folder, recursively, as relative paths.
inline QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir()) {
            for (const QString& f : FilesBelow(info.filePath())) {
                files << info.fileName() + "/" + f;
            }
        } else {
            files << info.fileName();
        }
    }
    return files;
}

} // namespace snaptest
