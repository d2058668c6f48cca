/*
 * Reads the machine's stored search path, computes the text to store and writes it back.
 * ExtendedPath touches no registry state; UpdateStoredPath opens the key for writing only once it
 * has a result.
 */
#include "pathfix/SearchPath.h"

#include "platform/registry/Registry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace pathfix {

std::optional<std::string> ExtendedPath(std::string_view current) {
    if (current.size() + 1 > kPathBufferBytes) {
        return std::nullopt;
    }
    // The lowercase copy serves the search alone, so the returned text keeps its case.
    std::string lower(current);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string path(current);
    // The appended folders contain the marker themselves, so a second run adds nothing.
    if (lower.find(kMarker) == std::string::npos) {
        // kFolders has 76 characters, so the longest text that can be extended is 1971: 1971 + 76
        // + 1 = 2048.
        if (path.size() + kFolders.size() + 1 > kPathBufferBytes) {
            return std::nullopt;
        }
        path += kFolders;
    }
    return path;
}

bool UpdateStoredPath() {
    std::string current;
    {
        plat::RegKey key;
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, kEnvironmentKey, key, plat::KEY_READ) != plat::ERROR_SUCCESS) {
            return false;
        }
        std::array<uint8_t, kPathBufferBytes> buffer{};
        uint32_t size = static_cast<uint32_t>(buffer.size());
        if (plat::RegQueryValueEx(key, kPathValue, nullptr, buffer.data(), &size) != plat::ERROR_SUCCESS) {
            return false; // missing, or larger than the buffer
        }
        const auto* text = reinterpret_cast<const char*>(buffer.data());
        // The query set size to the bytes stored; bounding by it copes with a value that has no
        // NUL, and an embedded NUL ends the text.
        const size_t length = strnlen(text, size);
        if (length == buffer.size()) {
            return false; // no room for the terminating NUL
        }
        current.assign(text, length);
    }
    const std::optional<std::string> path = ExtendedPath(current);
    if (!path) {
        return false;
    }
    plat::RegKey key;
    if (plat::RegCreateKeyEx(plat::HKEY_LOCAL_MACHINE, kEnvironmentKey, key, plat::KEY_ALL_ACCESS) !=
        plat::ERROR_SUCCESS) {
        return false;
    }
    // Written also when nothing was added: the value becomes expandable.
    return plat::RegSetValueEx(key, kPathValue, plat::REG_EXPAND_SZ, reinterpret_cast<const uint8_t*>(path->c_str()),
                               static_cast<uint32_t>(path->size() + 1)) == plat::ERROR_SUCCESS;
}

} // namespace pathfix
