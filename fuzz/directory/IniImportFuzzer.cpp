// Imports arbitrary bytes as the exchange INI text of a connection list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/directory/ConnectionEntryMngr.h"
#include "platform/ini/IniFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The import reads its default login from the settings; keep the
    // fuzzer away from the user's own registry.
    if (!std::getenv("KX_REGISTRY_DIR")) {
        std::string folder = "/tmp/kx_ini_fuzz_XXXXXX";
        if (mkdtemp(folder.data())) {
            setenv("KX_REGISTRY_DIR", folder.c_str(), 1);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Monitoring mode: nothing is loaded from or saved to the stores.
    static CConnectionEntryMngr directory(true);
    CConnectionEntryMngr* mngr = &directory;
    const plat::IniFile ini =
        plat::IniFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    mngr->ImportHostsFromIni(ini);
    mngr->ImportGroupsFromIni(ini);
    for (int g = 0; g < mngr->GetGroupCount(); ++g) {
        const tagGROUPENTRY* group = mngr->GetGroupEntry(g);
        if (group->Cells.empty() || group->Cells.size() > 64) {
            __builtin_trap();
        }
    }
    mngr->RemoveAll();
    return 0;
}
