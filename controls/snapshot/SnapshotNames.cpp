/*
 * Turns host titles and user-typed paths into file names, formats and folders by working on the
 * text alone; the disk is never touched. SnapshotPath builds on SnapshotFileName, which replaces
 * the characters that could change the folder. The export and Save As functions read the extension
 * from the last path component. Refused names come back as an empty optional, and a path that is
 * too long is refused, not cut short.
 */
#include "controls/snapshot/SnapshotNames.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kxsnap {

std::string ThumbnailsFolder(std::string_view parent) {
    std::string folder(parent);
    // "/data//" is cut to "/data" and gives "/data/Thumbnails/"; a lone "/" is kept and gives
    // "/Thumbnails/".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder != "/") {
        folder += '/';
    }
    folder += "Thumbnails/";
    return folder;
}

std::optional<std::string> SnapshotFileName(std::string_view title) {
    std::string stem;
    stem.reserve(title.size());
    for (const char c : title) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
        // characters below 0x20; the unsigned copy keeps them as they are.
        const auto u = static_cast<unsigned char>(c);
        const bool unsafe = c == ':' || c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
        stem += unsafe ? '_' : c;
    }
    if (stem.empty() || stem == "." || stem == "..") {
        return std::nullopt;
    }
    std::string name = stem + std::string(kSnapshotExtension);
    // The limit counts the extension, so a stem may have up to 251 bytes.
    if (name.size() > kMaxFileNameBytes) {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> SnapshotPath(std::string_view folder, std::string_view title) {
    const std::optional<std::string> name = SnapshotFileName(title);
    if (!name) {
        return std::nullopt;
    }
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += *name;
    if (path.size() > kMaxPathBytes) {
        return std::nullopt;
    }
    return path;
}

namespace {

std::string UpperExtension(std::string_view path) {
    // Only the part after the last '/' is searched, so "/a.b/c" has no extension.
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext;
}

std::string_view ExtensionOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

} // namespace

PictureFormat ExportFormatOf(std::string_view path) {
    const std::string ext = UpperExtension(path);
    if (ext == "BMP") {
        return PictureFormat::Bmp;
    }
    if (ext == "JPG" || ext == "JPEG") {
        return PictureFormat::Jpeg;
    }
    if (ext == "TIF") {
        return PictureFormat::Tiff;
    }
    if (ext == "PCX") {
        return PictureFormat::Pcx;
    }
    if (ext == "WMF") {
        return PictureFormat::Wmf;
    }
    return PictureFormat::Unknown;
}

int JpegQualityOf(int kitQuality) {
    // A factor of 2 gives 98 and 50 gives 50; 0 would give 100 and is held at 98.
    const long q = 100L - static_cast<long>(kitQuality);
    return static_cast<int>(std::clamp(q, 5L, 98L));
}

std::optional<SaveAsTarget> SaveAsTargetOf(std::string_view chosenPath, int filterIndex) {
    struct Choice {
        const char* extension;
        PictureFormat format;
    };
    // The order is that of the filter indexes, which start at 1.
    static constexpr std::array<Choice, 4> kChoices{{{"bmp", PictureFormat::Bmp},
                                                     {"jpg", PictureFormat::Jpeg},
                                                     {"tif", PictureFormat::Tiff},
                                                     {"pcx", PictureFormat::Pcx}}};
    if (filterIndex < 1 || filterIndex > static_cast<int>(kChoices.size()) || chosenPath.empty()) {
        return std::nullopt;
    }
    const Choice& choice = kChoices[static_cast<size_t>(filterIndex - 1)];
    SaveAsTarget target{std::string(chosenPath), choice.format};
    // With index 1, "a.bmp" stays as it is and "a.BMP" becomes "a.BMP.bmp".
    if (ExtensionOf(chosenPath) != choice.extension) {
        target.path += '.';
        target.path += choice.extension;
    }
    // Checked after the extension is added, so the limit holds for the final path.
    if (target.path.size() > kEditorMaxPathChars) {
        return std::nullopt;
    }
    return target;
}

std::string FolderOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // "/x.bmp" gives "/" rather than an empty string, which would mean no folder.
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

} // namespace kxsnap
