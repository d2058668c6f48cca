/*
 * Reads and writes the access code of connection lists in one setting. Writing protects the text
 * and stores the result; reading sends the stored text through a replaceable function and falls
 * back to that text itself when the function yields nothing. One mutex guards the function against
 * being swapped during a read.
 */
#include "client/directory/AccessCode.h"

#include <mutex>

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/DirectorySettings.h"
#include "platform/crypto/DataProtection.h"

namespace {

std::mutex g_unprotectMutex;
std::optional<std::string> UnprotectForThisUser(const std::string& stored) {
    return plat::DataProtection(plat::DefaultDataProtectionKeyPath()).Unprotect(stored);
}

AccessCodeUnprotect g_unprotect = UnprotectForThisUser;

} // namespace

void SetAccessCodeUnprotect(AccessCodeUnprotect unprotect) {
    std::lock_guard lock(g_unprotectMutex);
    g_unprotect = unprotect ? std::move(unprotect) : AccessCodeUnprotect(UnprotectForThisUser);
}

std::string ReadConnectionListAccessCode() {
    const std::string stored = RegGetString(g_strSettingsKey, kSettingCLAccessCode, "");
    AccessCodeUnprotect unprotect;
    {
        // The function is copied under the lock and called after its release, so a slow or
        // re-entrant call cannot block SetAccessCodeUnprotect.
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

bool WriteConnectionListAccessCode(const std::string& accessCode) {
    if (accessCode.empty()) {
        return RegSetString(g_strSettingsKey, kSettingCLAccessCode, "");
    }
    const std::optional<std::string> hex =
        plat::DataProtection(plat::DefaultDataProtectionKeyPath()).Protect(accessCode);
    return hex && RegSetString(g_strSettingsKey, kSettingCLAccessCode, *hex);
}
