/*
 * Turns the wizard's choices into the ordered files and folders that a burn writes. BuildBurnList
 * drives the rest: PlaceOnDisc settles each chosen file's image folder and index line, PlayerFiles
 * names what the viewer brings along, and IndexText and AutorunText supply the contents of the two
 * generated files. Those are written to a temporary folder owned by the returned BurnList, so the
 * list must stay alive until the burn has read them.
 */
#include "controls/disc/BurnList.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kxdisc {

namespace {

// Splits at both separators and keeps empty components, so "/a//b" gives "", "a", "", "b". There
// is at least one part even for an empty path, which lets PlaceOnDisc call back() without a check.
std::vector<std::string> SplitHostPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            parts.push_back(std::move(part));
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    parts.push_back(std::move(part));
    return parts;
}

bool UsableName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

// Closes before testing the stream, so that a failure in the final flush (a full disk, for
// instance) also yields false.
bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return static_cast<bool>(out);
}

} // namespace

// Fills in the root placement first, so each later early return leaves a complete result. With
// recordingFiles, "/srv/DEZOVODE/cam1/a" gives folder "/DEZOVODE/cam1" and index line
// "\DEZOVODE\cam1\a"; without it, the folder is empty and the line is "\a".
DiscPlacement PlaceOnDisc(const std::string& hostPath, bool recordingFiles)
{
    DiscPlacement place;
    std::vector<std::string> parts = SplitHostPath(hostPath);
    place.name = parts.back();
    if (!UsableName(place.name))
        return place;
    place.usable = true;
    place.indexLine = "\\" + place.name;
    if (!recordingFiles)
        return place;
    parts.pop_back();
    size_t root = parts.size();
    // The first matching component wins; a second one deeper in the path is treated as an ordinary
    // subfolder.
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i] == kRecordingRoot) {
            root = i;
            break;
        }
    if (root == parts.size())
        return place;
    // Built in locals and assigned after the loop, so that a rejected component cannot leave a
    // half-built folder in the result.
    std::string folder = std::string("/") + kRecordingRoot;
    std::string line = std::string("\\") + kRecordingRoot;
    for (size_t i = root + 1; i < parts.size(); ++i) {
        if (parts[i].empty() || parts[i] == ".")
            continue;
        if (!UsableName(parts[i]))
            return place; // climbs: the file goes to the root
        folder += "/" + parts[i];
        line += "\\" + parts[i];
    }
    place.folder = folder;
    place.indexLine = line + "\\" + place.name;
    return place;
}

BurnList::~BurnList()
{
    // Errors go into ec and are dropped, as a destructor must not throw over a leftover folder.
    if (!preparedFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(preparedFolder, ec);
    }
}

const std::vector<PlayerFile>& PlayerFiles()
{
    static const std::vector<PlayerFile> files = {
        {"KXViewer", ""},
        {"KXViewer.ICO", ""},
        {"libKXAudio.so", ""},
        // Linked by the player and found beside it (its run path is its own folder).
        {"libplat_log.so", ""},
        {"libplat_messages.so", ""},
        {"libplat_sync.so", ""},
        {"Sounds/test.kxs", "/Sounds"},
    };
    return files;
}

std::string AutorunText(const std::string& openName)
{
    // A name that would end its quotes or its line (and so add lines of its
    // own to the autorun) is not named: the player starts without a file.
    const bool nameable = std::none_of(openName.begin(), openName.end(), [](char c) {
        return c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (!nameable)
        return "[autorun] \r\nOPEN=KXViewer.exe \r\nICON=KXViewer.ICO";
    return "[autorun] \r\nOPEN=KXViewer.exe \"" + openName + "\" \r\nICON=KXViewer.ICO";
}

std::string IndexText(const std::vector<FileEntry>& chosen)
{
    std::string text;
    for (const FileEntry& entry : chosen) {
        // Skips the same unusable paths as BuildBurnList does, so the index names no file that was
        // left off for its name.
        const DiscPlacement place = PlaceOnDisc(entry.Path(), true);
        if (place.usable)
            text += place.indexLine + "\r\n";
    }
    return text;
}

std::unique_ptr<BurnList> BuildBurnList(const BurnListInput& input)
{
    auto list = std::make_unique<BurnList>();
    const bool recordingFiles = input.wizardType == kRecordingFileWizard;
    auto addFolder = [&](const std::string& folder) {
        if (folder.empty())
            return;
        // Parents first, each once.
        for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
            // "/DEZOVODE/a/b" yields "/DEZOVODE", "/DEZOVODE/a" and "/DEZOVODE/a/b". The search
            // starts at 1 to pass over the leading slash.
            const std::string prefix = at == std::string::npos ? folder : folder.substr(0, at);
            bool known = false;
            for (const std::string& f : list->folders)
                known = known || f == prefix;
            if (!known)
                list->folders.push_back(prefix);
            if (at == std::string::npos)
                break;
        }
    };
    if (recordingFiles)
        addFolder(std::string("/") + kRecordingRoot);
    for (const FileEntry& entry : input.chosen) {
        const DiscPlacement place = PlaceOnDisc(entry.Path(), recordingFiles);
        if (!place.usable)
            continue;
        addFolder(place.folder);
        list->items.push_back({entry, place.folder});
    }
    if (!input.withViewer)
        return list;

    for (const PlayerFile& file : PlayerFiles()) {
        const std::string source = input.programFolder + "/" + file.relativePath;
        std::error_code ec;
        // Checked before addFolder, so a missing player file does not leave an empty folder on the
        // disc.
        if (!std::filesystem::is_regular_file(source, ec))
            continue;
        addFolder(file.folder);
        list->items.push_back({FileEntry(source), file.folder});
    }

    // The program folder may be read-only and is shared between users: the
    // two prepared files live in a private folder of this burn.
    std::string pattern = (input.tempRoot.empty() ? std::filesystem::temp_directory_path().string() : input.tempRoot)
        + "/kx-disc-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    // preparedFolder is set only on success, which keeps the destructor from removing anything
    // else.
    if (!::mkdtemp(pattern.data()))
        return list;
    list->preparedFolder = pattern;
    if (recordingFiles) {
        const std::string index = list->preparedFolder + "/index.kxl";
        if (WriteFile(index, IndexText(input.chosen)))
            list->items.push_back({FileEntry(index), ""});
    }
    std::string openName = "index.kxl";
    if (!recordingFiles)
        openName = input.chosen.empty() ? std::string() : PlaceOnDisc(input.chosen.front().Path(), false).name;
    const std::string autorun = list->preparedFolder + "/autorun.inf";
    if (WriteFile(autorun, AutorunText(openName)))
        list->items.push_back({FileEntry(autorun), ""});
    return list;
}

} // namespace kxdisc
