// Feeds arbitrary bytes to the INI parser (connection lists arrive from other
// machines). Its text must read back the same, and edits must stay in bounds.
#include "platform/ini/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    plat::IniFile ini = plat::IniFile::Parse(text);
    const std::string once = ini.Text();
    if (plat::IniFile::Parse(once).Text() != once) {
        std::abort();
    }
    for (const auto& section : ini.SectionNames()) {
        for (const auto& key : ini.KeyNames(section)) {
            if (!ini.GetValue(section, key)) {
                std::abort();
            }
            (void)ini.GetInt(section, key, 0);
        }
    }
    const std::string name(text.substr(0, std::min<size_t>(text.size(), 8)));
    ini.SetValue(name, name, name);
    ini.ReplaceSection("General", {{name, name}});
    ini.DeleteKey(name, name);
    ini.DeleteSection(name);
    (void)ini.Text();
    return 0;
}
