// Saves a directory; the crash-safety tests kill it part-way. Its stores come
// from the environment the test sets (KX_DATA_DIR and KX_REGISTRY_DIR).
// Arguments: the settings key, then "hosts" (100 hosts, the default) or
// "groups" (groups of 64 cells each, named "New"). Writes one byte to stdout
// just before the save starts.
#include <unistd.h>

#include <memory>
#include <string>

#include "client/core/ProgramGlobals.h"
#include "client/directory/ConnectionEntryMngr.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        g_strSettingsKey = argv[1];
    }
    const bool groups = argc > 2 && std::string(argv[2]) == "groups";
    auto mngr = std::make_unique<CConnectionEntryMngr>(true);
    if (groups) {
        for (int g = 0; g < 20; ++g) {
            auto group = std::make_unique<tagGROUPENTRY>();
            group->Name = "New" + std::to_string(g);
            group->CameraView = 64;
            for (int c = 0; c < 64; ++c) {
                auto cell = std::make_unique<tagCAMERAENTRY>();
                cell->Index = c;
                cell->ID = c;
                cell->HostName = "NewHost";
                cell->CameraName = "New" + std::to_string(c);
                group->Cells.push_back(std::move(cell));
            }
            mngr->AppendGroupEntry(std::move(group));
        }
    }
    for (int i = 0; i < (groups ? 0 : 100); ++i) {
        auto host = std::make_unique<tagHOSTENTRY>();
        host->Name = "New" + std::to_string(i);
        host->Phone = "10.0.1." + std::to_string(i);
        host->Login = "login" + std::to_string(i);
        host->Password = "password" + std::to_string(i);
        mngr->AppendHostEntry(std::move(host));
    }
    const char ready = 'R';
    if (write(STDOUT_FILENO, &ready, 1) != 1) {
        return 2;
    }
    if (groups) {
        mngr->SaveGroupsToRegistry();
    } else {
        mngr->SaveEntries();
    }
    // Skip the destructor: it would save a second time.
    _exit(0);
}
