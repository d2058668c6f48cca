// Imports arbitrary bytes as the exchange INI text of a connection list. Half
// of the inputs are turned into lists with forged counts and section names
// (numbers up to 2^32-1, leading zeros, other cases, cells past 63), the
// shapes that once made the import loop for the whole count.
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

namespace {

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// [General] with the two counts from the input, then the rest with marker
// bytes expanded into section headers of chosen numbers.
std::string ForgedList(const uint8_t* data, size_t size) {
    std::string text = "[General]\nHostEntries=" + std::to_string(Le32(data + 1)) +
                       "\nGroupEntries=" + std::to_string(Le32(data + 5)) + "\n";
    for (size_t i = 9; i < size; ++i) {
        const uint8_t marker = data[i];
        if (marker < 0xF0 || marker > 0xF4 || i + 5 >= size) {
            text += static_cast<char>(marker);
            continue;
        }
        const std::string n = std::to_string(Le32(data + i + 1));
        const std::string c = std::to_string(data[i + 5]);
        switch (marker) {
        case 0xF0:
            text += "\n[Host" + n + "]\nName=h" + n + "\n";
            break;
        case 0xF1:
            text += "\n[Group" + n + "_Camera" + c + "]\nIndex=" + c + "\n";
            break;
        case 0xF2:
            text += "\n[Group" + n + "]\nName=g" + n + "\nCameraView=" + c + "\n";
            break;
        case 0xF3:
            text += "\n[HOST0" + n + "]\nName=z" + n + "\n";
            break;
        default:
            text += "\n[group" + n + "_camera0" + c + "]\nIndex=1\n";
            break;
        }
        i += 5;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Monitoring mode: nothing is loaded from or saved to the stores.
    static CConnectionEntryMngr directory(true);
    CConnectionEntryMngr* mngr = &directory;
    const std::string text = size >= 9 && (data[0] & 1) != 0
                                 ? ForgedList(data, size)
                                 : std::string(reinterpret_cast<const char*>(data), size);
    const plat::IniFile ini = plat::IniFile::Parse(text);
    mngr->ImportHostsFromIni(ini);
    mngr->ImportGroupsFromIni(ini);
    // Every entry comes from a section of its own.
    const size_t sections = ini.SectionCount();
    if (static_cast<size_t>(mngr->GetHostCount() + mngr->GetGroupCount()) > sections) {
        __builtin_trap();
    }
    for (int g = 0; g < mngr->GetGroupCount(); ++g) {
        const tagGROUPENTRY* group = mngr->GetGroupEntry(g);
        if (group->Cells.empty() || group->Cells.size() > 64) {
            __builtin_trap();
        }
    }
    mngr->RemoveAll();
    return 0;
}
