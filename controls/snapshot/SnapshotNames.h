#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Names of snapshot files and of the files the manager and the editor write.
// Titles come from the host (built from camera names), so a title never picks
// the folder a snapshot goes to: every character that could leave the folder
// or confuse a listing becomes '_', and names that still mean a folder are
// refused.
namespace kxsnap {

inline constexpr std::string_view kSnapshotExtension = ".kx3";
// Longest file name (one path component, in bytes) and whole path we write.
inline constexpr size_t kMaxFileNameBytes = 255;
inline constexpr size_t kMaxPathBytes = 511;

// The snapshot folder below a parent folder: parent + "/Thumbnails/".
std::string ThumbnailsFolder(std::string_view parent);

// The file name (without folder) of a snapshot title: ':', '/', '\' and
// control characters become '_', then ".kx3" follows. Nothing for "", "."
// and ".." and for names over kMaxFileNameBytes.
std::optional<std::string> SnapshotFileName(std::string_view title);
// The folder (ending in '/') followed by that name; nothing when the name is
// refused or the path is over kMaxPathBytes.
std::optional<std::string> SnapshotPath(std::string_view folder, std::string_view title);

// The formats pictures are written in.
enum class PictureFormat { Bmp, Jpeg, Tiff, Pcx, Wmf, Unknown };

// Export picks the format by the chosen file's extension, whatever its case:
// BMP, JPG or JPEG, TIF, PCX, WMF; anything else is Unknown.
PictureFormat ExportFormatOf(std::string_view path);
// The imaging kit's quality factor q runs the other way (lower is finer):
// JPEG quality = clamp(100 - q, 5, 98).
int JpegQualityOf(int kitQuality);
// The kit quality factors the manager and the editor save JPEG files with.
inline constexpr int kExportKitQuality = 2;
inline constexpr int kEditorKitQuality = 50;

// The editor's Save As: the filter index (1 BMP, 2 JPEG, 3 TIFF, 4 PCX)
// gives the extension; a typed name whose extension differs from it (exact
// comparison) gets "." and the extension added. Nothing for another index,
// an empty name or a path over kEditorMaxPathChars.
struct SaveAsTarget {
    std::string path;
    PictureFormat format = PictureFormat::Bmp;
};
inline constexpr size_t kEditorMaxPathChars = 255;
std::optional<SaveAsTarget> SaveAsTargetOf(std::string_view chosenPath, int filterIndex);

// The folder of a path (everything before its last '/'), "" when none.
std::string FolderOf(std::string_view path);

} // namespace kxsnap
