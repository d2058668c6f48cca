#pragma once

#include "controls/disc/BurnList.h"
#include "controls/disc/DiscContents.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kxdisc {

// What the disc pages share with the wizard around them (the task wizard's
// control holds it): the chosen files survive moving between pages.
struct DiscWizardState {
    int wizardType = 2;
    std::string programFolder;         // where the player files are
    std::string registryKey;           // where "Last Archive Path" is kept
    std::string lastArchivePath;       // that value as the host read it; empty: none
    std::vector<RecordingFile> recordingFiles; // the host's recording files (type 6)
    std::vector<FileEntry> mediaList;  // the contents page's files
    std::shared_ptr<const BurnList> burnList;
    uint64_t freeBytes = 0;            // of the blank medium, set by the writer page
    std::string volumeLabel;
    std::string selectedWriter;        // the writer's address; empty: none
    int selectedSpeedKBs = 0;
};

// The wizard the pages live in. The task wizard's sheet implements it; so
// does the test sheet.
class DiscPageHost {
public:
    virtual ~DiscPageHost() = default;
    virtual DiscWizardState& State() = 0;
    // Back from the writer page: the have-archive page of the task wizard.
    virtual void GoToStartPage() = 0;
    // A disc burn has ended, well or not (the control fires Completed(2)).
    virtual void BurnCompleted() = 0;
};

} // namespace kxdisc
