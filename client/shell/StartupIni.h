#pragma once

#include <string>

// The optional start-up INI file named on the command line (section "Setup").
struct StartupIni {
    std::string uniqueIdText; // "UniqueID", at most 127 characters
    int uniqueId = 0;         // its decimal value, 0 when not a number
    int monitoring = 0;       // "Monitoring"
};

StartupIni ReadStartupIni(const std::string& path);

// The settings key of a profile: the key followed by the profile text and a
// backslash. The profile becomes part of a path in the settings store, so only
// letters, digits, '_' and '-' are accepted; an empty or refused profile leaves
// the key as it is (false then, for a refused one).
bool ApplySettingsProfile(std::string& settingsKey, const std::string& uniqueIdText);
