// Reads arbitrary bytes as a user profile (.qcf) and applies it to the lists
// of a small directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ConnectionListExport.h"
#include "platform/crypto/DataProtection.h"

namespace {

// Holds the temporary folder made once at start-up, which later supplies the path of the
// protection key. Each input is parsed as a profile and applied to lists built from one directory
// that all inputs share. The profile may move entries between the lists but must not change their
// total.
std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string folder = "/tmp/kx_profile_fuzz_XXXXXX";
    if (mkdtemp(folder.data())) {
        g_folder = folder;
        if (!std::getenv("KX_REGISTRY_DIR")) {
            setenv("KX_REGISTRY_DIR", folder.c_str(), 1);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Monitoring mode: nothing is loaded from or saved to the stores.
    static CConnectionEntryMngr directory(true);
    // The static initialiser runs once. The directory outlives each input, so filling it every
    // time would add entries and break the total of 4 below.
    static const bool filled = [] {
        for (const char* name : {"0", "Gate", "Twin"}) {
            auto host = std::make_unique<tagHOSTENTRY>();
            host->Name = name;
            directory.AppendHostEntry(std::move(host));
        }
        auto group = std::make_unique<tagGROUPENTRY>();
        // The same name as one of the hosts, so a name alone does not tell which entry is meant.
        group->Name = "Twin";
        directory.AppendGroupEntry(std::move(group));
        return true;
    }();
    (void)filled;
    static const plat::DataProtection protection(g_folder + "/user.key");
    const exportlist::Profile profile =
        exportlist::ParseProfile(std::string_view(reinterpret_cast<const char*>(data), size), protection);
    // An item costs at least one input byte, so more items than bytes means the parser made some
    // up.
    if (profile.password.size() > exportlist::kMaxProfilePassword || profile.items.size() > size) {
        __builtin_trap();
    }
    exportlist::ConnectionLists lists = exportlist::LoadConnections(directory);
    exportlist::ApplyProfile(lists, profile);
    // Three hosts and one group make 4; another sum means an entry was lost or doubled.
    if (lists.available.size() + lists.chosen.size() != 4) {
        __builtin_trap();
    }
    return 0;
}
