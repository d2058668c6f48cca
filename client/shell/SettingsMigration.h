#pragma once

#include "platform/registry/RegistryTypes.h"

#include <string>

// Key of the previous product generation's settings.
inline constexpr const char* kOldSettingsKey = "Software\\Tamblex Technologies\\Ambrelis 3 Remote\\";

// Moves the previous generation's settings tree under settingsKey, once. The
// user root's tree is moved when it exists, else the machine root's. Each tree
// stays in the root it came from, so an old start-up password never lands in a
// store every user can read; the getters find the values in either root.
// Returns true when a tree was moved completely.
bool MigrateOldSettings(const std::string& settingsKey);

// Moves srcPath with its values and sub-keys to dstPath. A value whose name or
// data exceeds 512 bytes is not moved; the source key (with what is left in
// it) is deleted only when everything in it was moved.
bool MoveKeyTree(plat::RegRoot dstRoot, const std::string& dstPath, plat::RegRoot srcRoot,
                 const std::string& srcPath);
