#include "platform/registry/RegBatch.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/registry/RegStore.h"
#include "platform/registry/RegTree.h"

#include <mutex>

namespace plat {

void RegBatch::SetValue(std::string_view keyPath, std::string_view valueName, uint32_t type,
                        std::span<const uint8_t> data) {
    const bool samePath = !m_changes.empty() && m_changes.back().keyPath == keyPath;
    m_invalid =
        m_invalid || (!samePath && !detail::IsValidKeyPath(keyPath)) || !detail::IsValidRegName(valueName);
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

namespace {

// Splits "a\\b\\c" into "a\\b" and "c" (trailing separators ignored).
void SplitLast(std::string_view path, std::string_view& parent, std::string_view& last) {
    while (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    const size_t cut = path.rfind('\\');
    parent = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
    last = cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Finds keys by path while the batch is applied. Keys of one parent usually
// follow each other, so the parent found last is kept; only a child of it is
// ever removed through it, which leaves it valid.
class KeyFinder {
public:
    explicit KeyFinder(detail::RegNode& root) : m_root(root) {}

    detail::RegNode& Add(std::string_view path) {
        std::string_view parent;
        std::string_view last;
        SplitLast(path, parent, last);
        detail::RegNode& owner = Parent(parent, true);
        return last.empty() ? owner : owner.GetOrAddChild(last);
    }
    detail::RegNode* Find(std::string_view path) {
        std::string_view parent;
        std::string_view last;
        SplitLast(path, parent, last);
        detail::RegNode* owner = &Parent(parent, false);
        if (owner == &m_none) {
            return nullptr;
        }
        return last.empty() ? owner : owner->FindChild(last);
    }
    bool Remove(std::string_view path) {
        std::string_view parent;
        std::string_view last;
        SplitLast(path, parent, last);
        if (last.empty()) {
            return false;
        }
        // The parent found becomes the kept one; removing a child of it
        // leaves it valid.
        detail::RegNode& owner = Parent(parent, false);
        return &owner != &m_none && owner.RemoveChild(last);
    }

private:
    detail::RegNode& Parent(std::string_view path, bool create) {
        if (m_parentNode && path == m_parentPath) {
            return *m_parentNode;
        }
        detail::RegNode* node = create ? &detail::AddPath(m_root, path) : detail::ResolvePath(m_root, path);
        if (!node) {
            return m_none;
        }
        m_parentPath.assign(path);
        m_parentNode = node;
        return *node;
    }

    detail::RegNode& m_root;
    detail::RegNode m_none;
    std::string m_parentPath;
    detail::RegNode* m_parentNode = nullptr;
};

} // namespace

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
        KeyFinder keys(root);
        // The values of one key follow each other: its node is kept until a
        // deletion may have removed it.
        const std::string* lastPath = nullptr;
        detail::RegNode* lastNode = nullptr;
        for (const Change& change : m_changes) {
            switch (change.kind) {
            case Kind::SetValue:
                if (!lastPath || *lastPath != change.keyPath) {
                    lastNode = &keys.Add(change.keyPath);
                    lastPath = &change.keyPath;
                }
                // Keys made on the way count too, so any set rewrites the file.
                lastNode->SetValue(change.valueName, change.type, change.data);
                changed = true;
                break;
            case Kind::DeleteValue:
                if (detail::RegNode* node = keys.Find(change.keyPath)) {
                    changed = node->RemoveValue(change.valueName) || changed;
                }
                break;
            case Kind::DeleteTree:
                lastPath = nullptr;
                changed = keys.Remove(change.keyPath) || changed;
                break;
            }
        }
        return ERROR_SUCCESS;
    });
}

} // namespace plat
