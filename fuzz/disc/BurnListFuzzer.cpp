// Recording-file paths from a host into the burn list: whatever the path,
// every file and folder lands under the disc's root, with a usable name.
#include "controls/disc/BurnList.h"
#include "platform/disc/DiscImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    kxdisc::BurnListInput input;
    input.wizardType = (data[0] & 1) ? kxdisc::kRecordingFileWizard : 2;
    input.withViewer = false; // no files are read or written
    std::string path;
    for (size_t i = 1; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            input.chosen.emplace_back(path);
            path.clear();
        } else {
            path.push_back(static_cast<char>(data[i]));
        }
    }
    const auto list = kxdisc::BuildBurnList(input);
    for (const std::string& folder : list->folders)
        if (!plat::disc::IsSafeImagePath(folder))
            std::abort();
    for (const kxdisc::BurnItem& item : list->items) {
        const std::string name = item.entry.Name();
        if (!item.folder.empty() && !plat::disc::IsSafeImagePath(item.folder))
            std::abort();
        if (!plat::disc::IsSafeImagePath(item.folder + "/" + name))
            std::abort();
    }
    for (const kxdisc::FileEntry& entry : input.chosen) {
        const kxdisc::DiscPlacement place = kxdisc::PlaceOnDisc(entry.Path(), true);
        if (place.usable && (place.indexLine.empty() || place.indexLine[0] != '\\'
                             || place.indexLine.find("\\..\\") != std::string::npos))
            std::abort();
    }
    return 0;
}
