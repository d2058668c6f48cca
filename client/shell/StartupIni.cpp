/*
 * Reads the "Setup" values of an INI file into a StartupIni, and separately extends a settings key
 * by a checked profile name.
 */
#include "client/shell/StartupIni.h"

#include "platform/ini/PrivateProfile.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr const char* kSection = "Setup";
// Includes the terminating zero.
constexpr uint32_t kUniqueIdBufferChars = 128;
} // namespace

StartupIni ReadStartupIni(const std::string& path) {
    StartupIni ini;
    char buffer[kUniqueIdBufferChars] = {};
    plat::GetPrivateProfileString(kSection, "UniqueID", "", buffer, sizeof buffer, path);
    ini.uniqueIdText = buffer;
    // atoi stops at the first non-digit, so "12ab" gives 12 while uniqueIdText keeps the whole
    // text.
    ini.uniqueId = std::atoi(buffer);
    ini.monitoring = static_cast<int>(plat::GetPrivateProfileInt(kSection, "Monitoring", 0, path));
    return ini;
}

bool ApplySettingsProfile(std::string& settingsKey, const std::string& uniqueIdText) {
    if (uniqueIdText.empty()) {
        return true;
    }
    // Refusing backslashes keeps the profile to a single level of the key path.
    const bool safe = std::all_of(uniqueIdText.begin(), uniqueIdText.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
    if (!safe) {
        return false;
    }
    // The key must already end in a backslash: "Base\" with "7" becomes "Base\7\".
    settingsKey += uniqueIdText;
    settingsKey += '\\';
    return true;
}
