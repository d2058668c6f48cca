#include "platform/registry/RegBatch.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/registry/RegStore.h"
#include "platform/registry/RegTree.h"

#include <mutex>

namespace plat {

void RegBatch::SetValue(std::string_view keyPath, std::string_view valueName, uint32_t type,
                        std::span<const uint8_t> data) {
    m_invalid = m_invalid || !detail::IsValidKeyPath(keyPath) || !detail::IsValidRegName(valueName);
    m_changes.push_back(
        {Kind::SetValue, std::string(keyPath), std::string(valueName), type, {data.begin(), data.end()}});
}

void RegBatch::SetString(std::string_view keyPath, std::string_view valueName, std::string_view text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    SetValue(keyPath, valueName, REG_SZ, bytes);
}

void RegBatch::SetDword(std::string_view keyPath, std::string_view valueName, uint32_t value) {
    uint8_t bytes[4];
    StoreU32(bytes, value);
    SetValue(keyPath, valueName, REG_DWORD, bytes);
}

void RegBatch::DeleteValue(std::string_view keyPath, std::string_view valueName) {
    m_changes.push_back({Kind::DeleteValue, std::string(keyPath), std::string(valueName), 0, {}});
}

void RegBatch::DeleteTree(std::string_view keyPath) {
    m_invalid = m_invalid || detail::SplitKeyPath(keyPath).empty(); // never the whole root
    m_changes.push_back({Kind::DeleteTree, std::string(keyPath), {}, 0, {}});
}

long RegBatch::Commit() const {
    if (m_invalid) {
        return ERROR_INVALID_PARAMETER;
    }
    if (m_changes.empty()) {
        return ERROR_SUCCESS;
    }
    const auto store = detail::StoreForRoot(m_root);
    std::lock_guard guard(store->Mutex());
    return store->Modify([&](detail::RegNode& root, bool& changed) -> long {
        for (const Change& change : m_changes) {
            switch (change.kind) {
            case Kind::SetValue:
                // Keys made on the way count too, so any set rewrites the file.
                detail::AddPath(root, change.keyPath).SetValue(change.valueName, change.type, change.data);
                changed = true;
                break;
            case Kind::DeleteValue:
                if (detail::RegNode* node = detail::ResolvePath(root, change.keyPath)) {
                    changed = node->RemoveValue(change.valueName) || changed;
                }
                break;
            case Kind::DeleteTree: {
                std::string_view last;
                detail::RegNode* parent = detail::ResolveParent(root, change.keyPath, last);
                changed = (parent && parent->RemoveChild(last)) || changed;
                break;
            }
            }
        }
        return ERROR_SUCCESS;
    });
}

} // namespace plat
