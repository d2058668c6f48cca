#pragma once

#include "controls/snapshot/PictureCodecs.h"
#include "controls/snapshot/SnapshotNames.h"

#include <QImage>

#include <span>
#include <string>

// Reading and writing picture files (no windows). Files are recognised by
// their content: our PCX reader first, then Qt's readers.
namespace kxsnap {

// Largest picture file we read.
inline constexpr size_t kMaxPictureFileBytes = 256u * 1024u * 1024u;
// The memory a reader may take for one picture.
inline constexpr int kMaxPictureMegabytes = 160;

QImage ImageOf(const Rgb24& picture);
Rgb24 Rgb24Of(const QImage& image);

// The picture in bytes, or a null image.
QImage LoadPictureBytes(std::span<const uint8_t> bytes);
// The picture in a file, or a null image.
QImage LoadPictureFile(const std::string& path);
// Writes the picture at 24 bits per pixel in the format (JPEG with this
// quality, 0..100); false when it was not written (an empty picture, a
// format we cannot write, such as WMF, or a failed write).
bool SavePictureFile(const QImage& image, const std::string& path, PictureFormat format, int jpegQuality);
// Writes the file and reads it back: true only when the file now holds a
// picture of the same size.
bool SaveAndVerify(const QImage& image, const std::string& path, PictureFormat format, int jpegQuality);

} // namespace kxsnap
