/*
 * Answers profile calls by loading the whole INI file into a fresh IniFile, then asking or editing
 * it; nothing is cached between calls. Reads take no lock and treat a file that cannot be loaded
 * as empty. Writers hold one process-wide mutex from load to save, and stop early if the file
 * exists but cannot be loaded.
 */
#include "platform/ini/PrivateProfile.h"

#include "platform/file/FileSystem.h"
#include "platform/ini/IniFile.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace plat {

namespace {

// Writers read, change and replace the whole file; one at a time.
std::mutex& WriteMutex() {
    static std::mutex mutex;
    return mutex;
}

// The result of Load is dropped on purpose: a failed load leaves an empty text, so look-ups fall
// through to the default.
IniFile LoadOrEmpty(const std::string& path) {
    IniFile ini;
    ini.Load(path);
    return ini;
}

// A list of names, each NUL-terminated, with one more NUL at the end.
uint32_t CopyNameList(const std::vector<std::string>& names, char* buffer, uint32_t size) {
    std::string list;
    for (const auto& name : names) {
        list += name;
        list += '\0';
    }
    // The extra byte is the closing NUL: names "A" and "BC" make 5 bytes and need a buffer of 6.
    if (list.size() + 1 > size) {
        // With size 1 there is no room for two NULs, and size - 2 would wrap round as an unsigned
        // number.
        if (size < 2) {
            buffer[0] = '\0';
            return 0;
        }
        // The cut may fall inside a name; the two NULs after it still end the list.
        std::memcpy(buffer, list.data(), size - 2);
        buffer[size - 2] = '\0';
        buffer[size - 1] = '\0';
        return size - 2;
    }
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return list.empty() ? 0 : static_cast<uint32_t>(list.size());
}

} // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 uint32_t size, const std::string& path) {
    // Must come before any use of size - 1, which would wrap for 0.
    if (!buffer || size == 0) {
        return 0;
    }
    const IniFile ini = LoadOrEmpty(path);
    if (!section) {
        return CopyNameList(ini.SectionNames(), buffer, size);
    }
    if (!key) {
        return CopyNameList(ini.KeyNames(section), buffer, size);
    }
    const std::string value = ini.GetString(section, key, defaultValue ? defaultValue : "");
    const size_t copied = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return static_cast<uint32_t>(copied);
}

std::string GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                    const std::string& path) {
    // No list form here: a null section or key returns the default unchanged, without a look at
    // the file.
    if (!section || !key) {
        return defaultValue ? std::string(defaultValue) : std::string();
    }
    return LoadOrEmpty(path).GetString(section, key, defaultValue ? defaultValue : "");
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                              const std::string& path) {
    if (!section || !key) {
        return static_cast<uint32_t>(defaultValue);
    }
    return LoadOrEmpty(path).GetInt(section, key, defaultValue);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& path) {
    if (!section) {
        return false;
    }
    // Taken before the load, so that two writers cannot start from the same old text and lose one
    // edit.
    std::lock_guard guard(WriteMutex());
    IniFile ini;
    if (!ini.Load(path) && FileExists(path)) {
        return false; // there but unreadable: do not replace it with a fragment
    }
    if (!key) {
        // When nothing was deleted this succeeds without saving, so an absent file is not created.
        return !ini.DeleteSection(section) || ini.Save(path);
    }
    if (!value) {
        return !ini.DeleteKey(section, key) || ini.Save(path);
    }
    ini.SetValue(section, key, value);
    return ini.Save(path);
}

bool WritePrivateProfileSection(const char* section, const char* keysAndValues, const std::string& path) {
    if (!section) {
        return false;
    }
    std::lock_guard guard(WriteMutex());
    IniFile ini;
    if (!ini.Load(path) && FileExists(path)) {
        return false;
    }
    if (!keysAndValues) {
        return !ini.DeleteSection(section) || ini.Save(path);
    }
    std::vector<std::pair<std::string, std::string>> entries;
    // Steps over each string and its NUL; an empty string ends the list.
    for (const char* item = keysAndValues; *item; item += std::strlen(item) + 1) {
        const std::string_view text(item);
        // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c".
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos) {
            entries.emplace_back(std::string(text), std::string());
        } else {
            entries.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
        }
    }
    ini.ReplaceSection(section, entries);
    return ini.Save(path);
}

} // namespace plat
