/*
 * Moves a registry tree one value at a time, then one sub-key at a time by recursion, and deletes
 * a source key once it has been emptied. MigrateOldSettings looks for the old key in the user root
 * first and moves the first one it can open. The result of that one move is final: the machine
 * root is not tried after an incomplete move.
 */
#include "client/shell/SettingsMigration.h"

#include "platform/registry/Registry.h"

namespace {
constexpr uint32_t kBufferBytes = 512;
}

bool MoveKeyTree(plat::RegRoot dstRoot, const std::string& dstPath, plat::RegRoot srcRoot,
                 const std::string& srcPath) {
    plat::RegKey source;
    if (plat::RegOpenKeyEx(srcRoot, srcPath, source, plat::KEY_ALL_ACCESS) != plat::ERROR_SUCCESS) {
        return false;
    }
    plat::RegKey destination;
    if (plat::RegCreateKeyEx(dstRoot, dstPath, destination, plat::KEY_ALL_ACCESS) != plat::ERROR_SUCCESS) {
        return false;
    }

    bool complete = true;
    // A value that cannot be moved stays at its index; the others slide down.
    uint32_t valueIndex = 0;
    for (;;) {
        std::string name;
        uint32_t type = 0;
        uint8_t data[kBufferBytes];
        uint32_t sizeBytes = sizeof data;
        // The index advances just on failure, because a deleted value makes room for the next.
        // With A, B and C where B fails, A goes at index 0, B fails at 0, and C is then found at
        // 1.
        const long result = plat::RegEnumValue(source, valueIndex, name, &type, data, &sizeBytes);
        if (result == plat::ERROR_NO_MORE_ITEMS) {
            break;
        }
        // Written before it is deleted, so a failed write leaves the value at the source.
        if (result != plat::ERROR_SUCCESS || name.size() >= kBufferBytes ||
            plat::RegSetValueEx(destination, name, type, data, sizeBytes) != plat::ERROR_SUCCESS ||
            plat::RegDeleteValue(source, name) != plat::ERROR_SUCCESS) {
            complete = false;
            ++valueIndex;
        }
    }

    uint32_t keyIndex = 0;
    for (;;) {
        std::string name;
        if (plat::RegEnumKeyEx(source, keyIndex, name) != plat::ERROR_SUCCESS) {
            break;
        }
        // The name is appended directly, so both paths must end in a backslash; the recursive call
        // deletes the child key itself.
        if (name.size() >= kBufferBytes ||
            !MoveKeyTree(dstRoot, dstPath + name + "\\", srcRoot, srcPath + name + "\\")) {
            complete = false;
            ++keyIndex;
        }
    }

    source.Close();
    destination.Close();
    // With anything left behind, the && skips the deletion and the source key survives.
    return complete && plat::RegDeleteKey(srcRoot, srcPath) == plat::ERROR_SUCCESS;
}

bool MigrateOldSettings(const std::string& settingsKey) {
    for (const plat::RegRoot root : {plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE}) {
        plat::RegKey old;
        if (plat::RegOpenKeyEx(root, kOldSettingsKey, old, plat::KEY_READ) == plat::ERROR_SUCCESS) {
            old.Close();
            return MoveKeyTree(root, settingsKey, root, kOldSettingsKey);
        }
    }
    return false;
}
