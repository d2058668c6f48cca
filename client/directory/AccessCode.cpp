#include "client/directory/AccessCode.h"

#include <mutex>

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/DirectorySettings.h"

namespace {

std::mutex g_unprotectMutex;
AccessCodeUnprotect g_unprotect;

} // namespace

void SetAccessCodeUnprotect(AccessCodeUnprotect unprotect) {
    std::lock_guard lock(g_unprotectMutex);
    g_unprotect = std::move(unprotect);
}

std::string ReadConnectionListAccessCode() {
    const std::string stored = RegGetString(g_strSettingsKey, kSettingCLAccessCode, "");
    AccessCodeUnprotect unprotect;
    {
        std::lock_guard lock(g_unprotectMutex);
        unprotect = g_unprotect;
    }
    if (unprotect && !stored.empty()) {
        if (std::optional<std::string> plain = unprotect(stored)) {
            return *plain;
        }
    }
    return stored;
}
