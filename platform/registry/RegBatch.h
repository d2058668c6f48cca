#pragma once

#include "platform/registry/RegistryTypes.h"

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Many changes of one root written as one. The changes are collected first;
// Commit applies them in order to the newest content under the store's
// cross-process lock and replaces the file once (one temporary file, one
// rename), so a crash leaves the root as it was before or after the whole
// batch, and a save of thousands of values costs one rewrite instead of one
// per value. Key paths are from the root; keys missing on the way are created.
// Not thread-safe itself; the commit is safe against every other writer.
class RegBatch {
public:
    explicit RegBatch(RegRoot root) : m_root(root) {}

    RegRoot Root() const { return m_root; }
    bool Empty() const { return m_changes.empty(); }
    size_t Size() const { return m_changes.size(); }

    void SetValue(std::string_view keyPath, std::string_view valueName, uint32_t type,
                  std::span<const uint8_t> data);
    // REG_SZ with its terminating NUL, as RegKey::SetString writes it.
    void SetString(std::string_view keyPath, std::string_view valueName, std::string_view text);
    void SetDword(std::string_view keyPath, std::string_view valueName, uint32_t value);
    // A value or key that is not there is no failure.
    void DeleteValue(std::string_view keyPath, std::string_view valueName);
    // Deletes the key with everything below it.
    void DeleteTree(std::string_view keyPath);

    // ERROR_SUCCESS; ERROR_INVALID_PARAMETER when a name was invalid (nothing
    // is written); ERROR_ACCESS_DENIED, ERROR_LOCK_VIOLATION or
    // ERROR_WRITE_FAULT from the store (nothing is written). The changes are
    // kept, so a caller may commit them again or to another root.
    long Commit() const;

private:
    enum class Kind { SetValue, DeleteValue, DeleteTree };
    struct Change {
        Kind kind;
        std::string keyPath;
        std::string valueName;
        uint32_t type = 0;
        std::vector<uint8_t> data;
    };

    RegRoot m_root;
    std::deque<Change> m_changes; // grows in blocks: no copy of what is there
    bool m_invalid = false;
};

} // namespace plat
