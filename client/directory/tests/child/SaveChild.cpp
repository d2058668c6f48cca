// Saves a directory of 100 hosts; the crash-safety test kills it part-way.
// Its stores come from the environment the test sets (KX_DATA_DIR and
// KX_REGISTRY_DIR). Writes one byte to stdout just before the save starts.
#include <unistd.h>

#include <memory>
#include <string>

#include "client/core/ProgramGlobals.h"
#include "client/directory/ConnectionEntryMngr.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        g_strSettingsKey = argv[1];
    }
    auto mngr = std::make_unique<CConnectionEntryMngr>(true);
    for (int i = 0; i < 100; ++i) {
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
    mngr->SaveEntries();
    // Skip the destructor: it would save a second time.
    _exit(0);
}
