#pragma once

#include "controls/disc/FileEntry.h"

#include <memory>
#include <string>
#include <vector>

namespace kxdisc {

inline constexpr int kRecordingFileWizard = 6;
inline constexpr uint64_t kViewerAllowanceBytes = 50'000'000;
inline constexpr const char* kRecordingRoot = "DEZOVODE";

// Where a file from the host lands on the disc. Host paths are outside
// input: empty, "." and ".." components never reach the image.
struct DiscPlacement {
    bool usable = false;      // false: the path has no usable file name
    std::string name;         // the file's name on the disc
    std::string folder;       // image folder ("" = root, else "/DEZOVODE/<folder>")
    std::string indexLine;    // "\DEZOVODE\<folder>\<file>" or "\<file>"
    std::string ImagePath() const { return folder + "/" + name; }
};

// A recording file (recording-file disc) keeps its folder under "DEZOVODE";
// anything else, and every file of an archive disc, goes to the root.
DiscPlacement PlaceOnDisc(const std::string& hostPath, bool recordingFiles);

// One file to write: where it comes from and where it goes ("" = root).
struct BurnItem {
    FileEntry entry;
    std::string folder;
};

// The burn list with the folders to create, in order, and the private folder
// that holds the prepared "autorun.inf" and "index.kxl" (removed with it).
class BurnList {
public:
    BurnList() = default;
    ~BurnList();
    BurnList(const BurnList&) = delete;
    BurnList& operator=(const BurnList&) = delete;

    std::vector<BurnItem> items;
    // Folders to make before the files, in the order the list names them.
    std::vector<std::string> folders;
    std::string preparedFolder;
};

struct BurnListInput {
    int wizardType = 0;
    std::vector<FileEntry> chosen; // the disc contents page's list, in order
    bool withViewer = true;
    std::string programFolder;     // where the player files are
    std::string tempRoot;          // parent of the private folder (empty: the system's)
};

// The player files copied with "Add Playback Viewer", relative to the program
// folder, with their folder on the disc.
struct PlayerFile {
    const char* relativePath;
    const char* folder;
};
const std::vector<PlayerFile>& PlayerFiles();

// "autorun.inf": opens the first listed file, or "index.kxl" on a
// recording-file disc, with the player.
std::string AutorunText(const std::string& openName);
// "index.kxl": one CR LF ended line per chosen file.
std::string IndexText(const std::vector<FileEntry>& chosen);

// Builds the list as the contents page's Next does: the "\DEZOVODE" folder
// entry (recording-file disc), the chosen files, the player files that exist,
// "index.kxl" (recording-file disc) and "autorun.inf" when the viewer goes
// with them. A prepared file that cannot be written is left off.
std::unique_ptr<BurnList> BuildBurnList(const BurnListInput& input);

} // namespace kxdisc
