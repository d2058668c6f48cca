#pragma once

#include "platform/registry/RegistryTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A registry with the Windows API's shape, kept in one text file per root
// (REGEDIT4 export form):
//   user root    $XDG_CONFIG_HOME/kx/registry/HKEY_CURRENT_USER.reg
//                (~/.config when XDG_CONFIG_HOME is unset)
//   machine root /etc/kx/registry/HKEY_LOCAL_MACHINE.reg
// KX_REGISTRY_DIR moves both files into one folder; it is read whenever a root
// is opened. Key paths use '\\'; names compare without regard to ASCII case and
// keep the case of their first creation; empty path segments are ignored. An
// empty or null value name is the key's default value.
//
// Every change rewrites the root's file through a temporary file and a rename,
// so a crash leaves the old or the new content. Writers of several processes
// take a lock file beside the store and write nothing when they cannot take it
// (ERROR_LOCK_VIOLATION); readers pick up another process's change when the
// file changed. All functions are safe from any thread. Many changes at once go
// through a RegBatch (RegBatch.h): one rewrite of the file for all of them.
namespace plat {

namespace detail {
class RegStore;
struct RegKeyAccess;
} // namespace detail

// A name argument that may be null, as the Windows functions allow.
class RegName {
public:
    RegName(const char* text) : m_text(text ? std::string_view(text) : std::string_view()), m_null(!text) {}
    RegName(const std::string& text) : m_text(text) {}
    RegName(std::string_view text) : m_text(text) {}
    RegName(std::nullptr_t) : m_null(true) {}

    std::string_view Text() const { return m_text; }
    bool IsNull() const { return m_null; }

private:
    std::string_view m_text;
    bool m_null = false;
};

// An open key. Movable; closed by its destructor. A key that is deleted while
// open answers ERROR_KEY_DELETED.
class RegKey {
public:
    RegKey();
    ~RegKey();
    RegKey(RegKey&& other) noexcept;
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    bool IsOpen() const { return m_store != nullptr; }
    void Close();

    RegRoot Root() const { return m_root; }
    // Path below the root, segments joined by '\\', in their stored case.
    const std::string& Path() const { return m_path; }
    bool CanWrite() const { return m_writable; }

    // Typed helpers for new code. Getters read the bytes whatever the stored
    // type: a text up to its first NUL; a number from exactly 4 bytes.
    std::optional<std::string> GetString(RegName valueName) const;
    std::optional<uint32_t> GetDword(RegName valueName) const;
    std::optional<std::vector<uint8_t>> GetBinary(RegName valueName) const;
    long SetString(RegName valueName, std::string_view text);
    long SetDword(RegName valueName, uint32_t value);
    long SetBinary(RegName valueName, std::span<const uint8_t> bytes);

private:
    friend struct detail::RegKeyAccess;

    std::shared_ptr<detail::RegStore> m_store;
    RegRoot m_root = RegRoot::CurrentUser;
    std::string m_path;
    bool m_writable = false;
};

// The "root or open key" first argument of the functions below.
class RegParent {
public:
    RegParent(RegRoot root) : m_root(root) {}
    RegParent(const RegKey& key) : m_key(&key), m_root(key.Root()) {}

    const RegKey* Key() const { return m_key; }
    RegRoot Root() const { return m_root; }

private:
    const RegKey* m_key = nullptr;
    RegRoot m_root;
};

// Creates the key (and missing parents) or opens it. Write access needs a
// writable store: otherwise ERROR_ACCESS_DENIED. *disposition, when given,
// receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
long RegCreateKeyEx(const RegParent& parent, RegName subKey, RegKey& result, uint32_t access = KEY_ALL_ACCESS,
                    uint32_t* disposition = nullptr);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist. A null or
// empty sub-key opens the parent itself.
long RegOpenKeyEx(const RegParent& parent, RegName subKey, RegKey& result, uint32_t access = KEY_READ);
long RegCloseKey(RegKey& key);

// Windows size semantics: *size holds the buffer size on entry and the
// value's size on return. Null data asks for the size only; a buffer that is
// too small gives ERROR_MORE_DATA (and the size needed, data untouched). The
// bytes are returned whatever the type; a REG_SZ includes its terminating NUL.
long RegQueryValueEx(const RegKey& key, RegName valueName, uint32_t* type, uint8_t* data, uint32_t* size);
long RegSetValueEx(const RegKey& key, RegName valueName, uint32_t type, const uint8_t* data, uint32_t size);
long RegDeleteValue(const RegKey& key, RegName valueName);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has some,
// as Windows answers).
long RegDeleteKey(const RegParent& parent, RegName subKey);
// Deletes the key with everything below it; a null or empty sub-key empties
// the parent key (its values and sub-keys) and keeps it.
long RegDeleteTree(const RegParent& parent, RegName subKey);

// Enumeration by index: sub-keys in case-insensitive name order, values in
// the order they were created. ERROR_NO_MORE_ITEMS past the end.
long RegEnumKeyEx(const RegKey& key, uint32_t index, std::string& name);
// data/size follow RegQueryValueEx's rules when given.
long RegEnumValue(const RegKey& key, uint32_t index, std::string& name, uint32_t* type = nullptr,
                  uint8_t* data = nullptr, uint32_t* size = nullptr);
// Counts and longest lengths (bytes) of the key's sub-key names, value names
// and value data; null pointers are skipped.
long RegQueryInfoKey(const RegKey& key, uint32_t* subKeyCount, uint32_t* valueCount,
                     uint32_t* maxSubKeyNameLen = nullptr, uint32_t* maxValueNameLen = nullptr,
                     uint32_t* maxValueLen = nullptr);

// Copies srcRoot\srcPath with everything below it to dstRoot\dstPath (values
// over existing ones) and then deletes the source. ERROR_FILE_NOT_FOUND when
// the source does not exist; the source stays when the copy failed.
long RegMoveTree(RegRoot srcRoot, RegName srcPath, RegRoot dstRoot, RegName dstPath);

// Access repair of a key that cannot be created for writing. Permissions here
// are those of the per-root files, which the program cannot repair, so this
// succeeds without changing anything and a retried create meets the same
// answer.
long RegRepairKeyAccess(RegRoot root, RegName path);

// The file that holds a root (after KX_REGISTRY_DIR is applied).
std::string RegistryStorePath(RegRoot root);
// Drops every cached store so the next call reads the files again.
void RegistryResetForTests();

} // namespace plat
