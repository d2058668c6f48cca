#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

// The program-wide settings store over the registry. Setters always write
// under the current user's root; getters read the user's root, then the
// machine root, then fall back to the caller's default. Key paths use "\"
// between levels (callers pass g_strSettingsKey or a sub-key built from it).
// Every call opens and closes its key; nothing is cached, any thread may call.

// The second root of the root-given getters: a root, or nullptr when only the
// first root is to be tried.
class RegSecondRoot {
public:
    RegSecondRoot(plat::RegRoot root) : m_root(root) {}
    RegSecondRoot(std::nullptr_t) {}
    const std::optional<plat::RegRoot>& Get() const { return m_root; }

private:
    std::optional<plat::RegRoot> m_root;
};

// --- Setters (user root; true on success) ---

// REG_SZ. A null text deletes the value; a null value name deletes the key's
// values, and the key itself when it has no sub-keys (reports false).
bool RegSetString(const std::string& keyPath, const char* valueName, const char* text);
bool RegSetString(const std::string& keyPath, const char* valueName, const std::string& text);
bool RegSetDword(const std::string& keyPath, const char* valueName, uint32_t value);
bool RegSetInt(const std::string& keyPath, const char* valueName, int value);
bool RegSetBool(const std::string& keyPath, const char* valueName, bool value);
// REG_BINARY of the 8 IEEE-754 bytes, little-endian.
bool RegSetDouble(const std::string& keyPath, const char* valueName, double value);
bool RegSetBinary(const std::string& keyPath, const char* valueName, const void* data, uint32_t sizeBytes);

// --- Getters (user root, then machine root, then the default) ---

// A null default gives the empty text.
std::string RegGetString(const std::string& keyPath, const char* valueName, const char* defaultText);
uint32_t RegGetDword(const std::string& keyPath, const char* valueName, uint32_t defaultValue);
int RegGetInt(const std::string& keyPath, const char* valueName, int defaultValue);
// The default unless exactly 8 bytes were read.
double RegGetDouble(const std::string& keyPath, const char* valueName, double defaultValue);
// True when the 4 bytes read (or the default) are non-zero.
bool RegGetBool(const std::string& keyPath, const char* valueName, bool defaultValue);
// True when a value of at most sizeBytes was read into the buffer; false
// otherwise, the buffer then untouched.
bool RegGetBinary(const std::string& keyPath, const char* valueName, void* buffer, uint32_t sizeBytes);

// --- Root-given workers (second root may be nullptr: only the first is tried) ---

bool RegSetStringEx(plat::RegRoot root, const std::string& keyPath, const char* valueName, const char* text);
bool RegSetDwordEx(plat::RegRoot root, const std::string& keyPath, const char* valueName, uint32_t value);
bool RegSetIntEx(plat::RegRoot root, const std::string& keyPath, const char* valueName, int value);
bool RegSetBoolEx(plat::RegRoot root, const std::string& keyPath, const char* valueName, bool value);
bool RegSetDoubleEx(plat::RegRoot root, const std::string& keyPath, const char* valueName, double value);
bool RegSetBinaryEx(plat::RegRoot root, const std::string& keyPath, const char* valueName, const void* data,
                    uint32_t sizeBytes);

std::string RegGetStringEx(plat::RegRoot first, RegSecondRoot second, const std::string& keyPath,
                           const char* valueName, const char* defaultText);
uint32_t RegGetDwordEx(plat::RegRoot first, RegSecondRoot second, const std::string& keyPath,
                       const char* valueName, uint32_t defaultValue);
int RegGetIntEx(plat::RegRoot first, RegSecondRoot second, const std::string& keyPath, const char* valueName,
                int defaultValue);
double RegGetDoubleEx(plat::RegRoot first, RegSecondRoot second, const std::string& keyPath,
                      const char* valueName, double defaultValue);
bool RegGetBoolEx(plat::RegRoot first, RegSecondRoot second, const std::string& keyPath,
                  const char* valueName, bool defaultValue);
bool RegGetBinaryEx(plat::RegRoot first, RegSecondRoot second, const std::string& keyPath,
                    const char* valueName, void* buffer, uint32_t sizeBytes);
// The value's bytes whatever its type and size; nothing when neither root has it.
std::optional<std::vector<uint8_t>> RegGetBytesEx(plat::RegRoot first, RegSecondRoot second,
                                                  const std::string& keyPath, const char* valueName);

// --- Keys and access ---

// The key opened (or created) for writing; an unopened key when even the
// access repair could not make it writable.
plat::RegKey RegCreateKeyForWrite(plat::RegRoot root, const std::string& keyPath);
// Repairs the access of the store behind the root, then creates the key again.
plat::RegKey RegCreateKeyWithAccess(plat::RegRoot root, const std::string& keyPath);
// Gives the owner back read and write access to the store that holds the
// named key ("CURRENT_USER\..." or "MACHINE\..."); others get nothing.
bool GrantKeyAccess(const std::string& objectName);
// Makes a shared data file readable and writable by its owner.
void GrantEveryoneFileAccess(const std::string& filePath);
