/*
 * Implements the registry calls on top of one RegStore per root file, each holding a tree of
 * RegNode. An open key carries no node pointer, only a shared store, a path and a write flag, so
 * each operation looks its node up again and answers ERROR_KEY_DELETED when the key's path has
 * gone. Reads lock the store's mutex and walk Current(); writes hold the same mutex and run a
 * callback through Modify, which is told through the changed flag whether the tree was altered.
 * Opening and creating share PrepareKey, and the typed RegKey helpers are thin layers over
 * RegQueryValueEx and RegSetValueEx.
 */
#include "platform/registry/Registry.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/file/KnownFolders.h"
#include "platform/file/Path.h"
#include "platform/registry/RegStore.h"
#include "platform/text/AsciiCase.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace plat {

namespace detail {

// Gives the functions below access to a key's private state.
struct RegKeyAccess {
    // Turns a closed key into an open one. Callers pass a path from StoredPath, so Path() reports
    // the names in their stored case, and they call this only after their checks have passed.
    static void Set(RegKey& key, std::shared_ptr<RegStore> store, RegRoot root, std::string path,
                    bool writable) {
        key.m_store = std::move(store);
        key.m_root = root;
        key.m_path = std::move(path);
        key.m_writable = writable;
    }
    // The raw pointer stays valid only while the key, or another owner, holds the store.
    static RegStore* Store(const RegKey& key) { return key.m_store.get(); }
    static const std::shared_ptr<RegStore>& SharedStore(const RegKey& key) { return key.m_store; }
};

} // namespace detail

namespace {

using detail::AddPath;
using detail::RegKeyAccess;
using detail::RegNode;
using detail::RegStore;
using detail::RegValueData;
using detail::ResolveParent;
using detail::ResolvePath;

// One of these bits in the requested access is enough to make PrepareKey treat the key as wanted
// for writing.
constexpr uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000 /* DELETE */;

// The name serves both as the root name handed to RegStore and as the stem of the file name in
// RegistryStorePath, so changing it moves the file as well.
const char* RootName(RegRoot root) {
    return root == RegRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Maps a store file's path to its store. The mutex guards only the map; each tree is guarded by
// its own store's mutex.
struct StoreTable {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<RegStore>> stores;
};

StoreTable& Stores() {
    // Never destroyed: keys held by static objects may still be closed at exit.
    static StoreTable* table = new StoreTable;
    return *table;
}

// Appends sub to base in normal form: empty segments of sub vanish and no separator leads the
// result. Base "A" with sub "\B\\C" gives "A\B\C", and an empty base with sub "B" gives "B". The
// base itself is copied as it stands.
std::string JoinPath(std::string_view base, std::string_view sub) {
    std::string path(base);
    for (const auto segment : detail::SplitKeyPath(sub)) {
        if (!path.empty()) {
            path += '\\';
        }
        path += segment;
    }
    return path;
}

// Resolves the parent argument to a store and a base path.
long ParentStore(const RegParent& parent, std::shared_ptr<RegStore>& store, std::string& base) {
    if (const RegKey* key = parent.Key()) {
        if (!key->IsOpen()) {
            return ERROR_INVALID_HANDLE;
        }
        // An open key brings its own store instead of looking one up by root, so sub-keys stay in
        // the same file as their parent even if KX_REGISTRY_DIR has changed since.
        store = RegKeyAccess::SharedStore(*key);
        base = key->Path();
        return ERROR_SUCCESS;
    }
    store = detail::StoreForRoot(parent.Root());
    base.clear();
    return ERROR_SUCCESS;
}

// Shared by the value query and the value enumeration. Data without size is refused because the
// buffer's length would be unknown; with both null the call only reports the type and that the
// value exists.
long CopyOut(const RegValueData& value, uint32_t* type, uint8_t* data, uint32_t* size) {
    if (data && !size) {
        return ERROR_INVALID_PARAMETER;
    }
    // The type is stored before the size check, so a caller that gets ERROR_MORE_DATA has it
    // already.
    if (type) {
        *type = value.type;
    }
    const auto length = static_cast<uint32_t>(value.data.size());
    if (size) {
        // With a 4-byte buffer and a 10-byte value, *size becomes 10 and nothing is copied; with a
        // 16-byte buffer, 10 bytes are copied and *size drops to 10.
        if (data && *size < length) {
            *size = length;
            return ERROR_MORE_DATA;
        }
        // An empty value skips the copy, since an empty vector's data pointer may be null and
        // memcpy must not be given one.
        if (data && length != 0) {
            std::memcpy(data, value.data.data(), length);
        }
        *size = length;
    }
    return ERROR_SUCCESS;
}

// Canonical (stored-case) path of a node reached by path.
std::string StoredPath(RegNode& root, std::string_view path) {
    std::string stored;
    RegNode* node = &root;
    for (const auto segment : detail::SplitKeyPath(path)) {
        node = node->FindChild(segment);
        if (!node) {
            // Falls back to the caller's spelling when a segment is missing. The callers hold the
            // store's lock and have just found or created the path.
            return std::string(path);
        }
        if (!stored.empty()) {
            stored += '\\';
        }
        stored += node->name;
    }
    return stored;
}

// Compares whole segments rather than characters, so "AB" is not within "A" while "a\B" is. A path
// is within itself, and an empty outer path contains every path.
bool IsWithin(std::string_view inner, std::string_view outer) {
    const auto a = detail::SplitKeyPath(inner);
    const auto b = detail::SplitKeyPath(outer);
    if (a.size() < b.size()) {
        return false;
    }
    for (size_t i = 0; i < b.size(); ++i) {
        if (!EqualsNoCase(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// Runs use on an open key's node under its store's lock.
template <typename Use> long WithKeyNode(const RegKey& key, Use use) {
    // The key's shared pointer keeps the store alive for the length of the call, so the raw
    // pointer is enough here.
    RegStore* store = RegKeyAccess::Store(key);
    if (!store) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard guard(store->Mutex());
    RegNode* node = ResolvePath(store->Current(), key.Path());
    if (!node) {
        return ERROR_KEY_DELETED;
    }
    // The callback runs with the lock still held, so it may read the node freely but must copy out
    // what the caller needs. It must not call back into a function that locks the same store.
    return use(*node);
}

// Where opening or creating subKey below parent leads.
struct KeyTarget {
    std::shared_ptr<RegStore> store;
    std::string base; // the parent's path
    std::string path; // the key's own path
    // Ends up as the key's write flag once the store has been found writable or the creation has
    // succeeded.
    bool wantWrite = false;
};

// The checks opening and creating share; closes result first so that a failure leaves it closed.
long PrepareKey(const RegParent& parent, RegName subKey, uint32_t access, RegKey& result, KeyTarget& target) {
    result.Close();
    if (!detail::IsValidKeyPath(subKey.Text())) {
        return ERROR_INVALID_PARAMETER;
    }
    if (const long rc = ParentStore(parent, target.store, target.base); rc != ERROR_SUCCESS) {
        return rc;
    }
    // The base is kept next to the full path so that callers can tell a parent that has been
    // deleted from a sub-key that does not exist.
    target.path = JoinPath(target.base, subKey.Text());
    target.wantWrite = (access & kWriteRights) != 0;
    return ERROR_SUCCESS;
}

// The bytes of a value of any type, sized by asking first.
template <typename Bytes> std::optional<Bytes> QueryBytes(const RegKey& key, RegName valueName) {
    // The two queries lock the store separately, so the value may change in between. If it
    // shrinks, the second query lowers size and the final resize cuts the surplus; if a non-empty
    // value grows, the second query fails and the result is nullopt.
    uint32_t size = 0;
    if (RegQueryValueEx(key, valueName, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    Bytes bytes(size, 0);
    if (RegQueryValueEx(key, valueName, nullptr, reinterpret_cast<uint8_t*>(bytes.data()), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

// Removes a key together with everything below it. The caller must already hold the store's mutex,
// as RegDeleteTree and RegMoveTree do. An empty path has no parent and gives ERROR_FILE_NOT_FOUND,
// so the root cannot be removed this way.
long DeleteSubtree(RegStore& store, std::string_view path) {
    return store.Modify([&](RegNode& root, bool& changed) -> long {
        std::string_view last;
        RegNode* parent = ResolveParent(root, path, last);
        if (!parent || !parent->FindChild(last)) {
            return ERROR_FILE_NOT_FOUND;
        }
        parent->RemoveChild(last);
        changed = true;
        return ERROR_SUCCESS;
    });
}

} // namespace

namespace detail {

// The path is worked out on each call, so a changed KX_REGISTRY_DIR leads to a different store
// while keys that are already open keep theirs.
std::shared_ptr<RegStore> StoreForRoot(RegRoot root) {
    const std::string path = RegistryStorePath(root);
    auto& table = Stores();
    // Held across both lookup and creation, so two threads opening the same root get one store.
    // Two stores for one file would have two mutexes, and changes within the process would no
    // longer exclude each other.
    std::lock_guard guard(table.mutex);
    auto& store = table.stores[path];
    if (!store) {
        // The machine root is meant to be read by every user; user roots are private.
        store =
            std::make_shared<RegStore>(path, RootName(root), root == RegRoot::LocalMachine ? 0644u : 0600u);
    }
    return store;
}

} // namespace detail

// ---- RegKey ----

RegKey::RegKey() = default;
RegKey::~RegKey() = default;
// The moved-from key is left without a store, so IsOpen() is false for it. Its write flag is
// merely copied, which is why operations test the store before the flag.
RegKey::RegKey(RegKey&& other) noexcept = default;
RegKey& RegKey::operator=(RegKey&& other) noexcept = default;

// Drops this key's share of the store; the table keeps its own, so the loaded store remains for
// later opens. m_root is left as it was.
void RegKey::Close() {
    m_store.reset();
    m_path.clear();
    m_writable = false;
}

std::optional<std::string> RegKey::GetString(RegName valueName) const {
    auto text = QueryBytes<std::string>(*this, valueName);
    if (text) {
        // Cuts at the first NUL, which also removes the terminator that SetString stores: the
        // bytes "ab", NUL become "ab". Data without a NUL is returned whole, because c_str()
        // supplies one at the end.
        text->resize(std::strlen(text->c_str()));
    }
    return text;
}

std::optional<uint32_t> RegKey::GetDword(RegName valueName) const {
    uint8_t bytes[4] = {};
    uint32_t size = sizeof bytes;
    // A longer value fails with ERROR_MORE_DATA against the 4-byte buffer, and a shorter one
    // succeeds with a smaller size, so both conditions are needed to accept exactly 4 bytes.
    if (RegQueryValueEx(*this, valueName, nullptr, bytes, &size) != ERROR_SUCCESS || size != 4) {
        return std::nullopt;
    }
    return LoadU32(bytes);
}

std::optional<std::vector<uint8_t>> RegKey::GetBinary(RegName valueName) const {
    return QueryBytes<std::vector<uint8_t>>(*this, valueName);
}

long RegKey::SetString(RegName valueName, std::string_view text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The terminator is counted in the stored size: "ab" is stored as 3 bytes and an empty text as
    // 1.
    bytes.push_back(0);
    return RegSetValueEx(*this, valueName, REG_SZ, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

long RegKey::SetDword(RegName valueName, uint32_t value) {
    uint8_t bytes[4];
    // Must stay the counterpart of the LoadU32 in GetDword, since both fix the byte order of the
    // stored number.
    StoreU32(bytes, value);
    return RegSetValueEx(*this, valueName, REG_DWORD, bytes, 4);
}

long RegKey::SetBinary(RegName valueName, std::span<const uint8_t> bytes) {
    return RegSetValueEx(*this, valueName, REG_BINARY, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// ---- functions ----

long RegCreateKeyEx(const RegParent& parent, RegName subKey, RegKey& result, uint32_t access,
                    uint32_t* disposition) {
    KeyTarget target;
    if (const long rc = PrepareKey(parent, subKey, access, result, target); rc != ERROR_SUCCESS) {
        return rc;
    }

    std::lock_guard guard(target.store->Mutex());
    RegNode& current = target.store->Current();
    // Checked before the target, so a parent key deleted while open is reported as such and is not
    // silently created again.
    if (!ResolvePath(current, target.base)) {
        return ERROR_KEY_DELETED;
    }
    // An empty sub-key makes both paths equal, so it takes this branch and opens the parent
    // itself.
    if (ResolvePath(current, target.path)) {
        if (target.wantWrite && !target.store->CanWrite()) {
            return ERROR_ACCESS_DENIED;
        }
        if (disposition) {
            *disposition = REG_OPENED_EXISTING_KEY;
        }
        RegKeyAccess::Set(result, target.store, parent.Root(), StoredPath(current, target.path),
                          target.wantWrite);
        return ERROR_SUCCESS;
    }
    // Only real creation needs a writable parent key; opening an existing sub-key through a
    // read-only parent passes above. A root given as parent has no flag to check.
    if (parent.Key() && !parent.Key()->CanWrite()) {
        return ERROR_ACCESS_DENIED;
    }
    const long rc = target.store->Modify([&](RegNode& root, bool& changed) -> long {
        // Resolves the base again on the root the callback receives instead of reusing a node
        // found through Current().
        RegNode* node = ResolvePath(root, target.base);
        if (!node) {
            return ERROR_KEY_DELETED;
        }
        for (const auto segment : detail::SplitKeyPath(subKey.Text())) {
            bool created = false;
            node = &node->GetOrAddChild(segment, &created);
            // The flag is sticky over the loop. For "A\B\C" with only A present, created is false,
            // true, true, and one new node is enough to report a change.
            changed = changed || created;
        }
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    if (disposition) {
        *disposition = REG_CREATED_NEW_KEY;
    }
    // Resolved after the change, so segments that already existed contribute their stored case and
    // new ones the case given here.
    RegKeyAccess::Set(result, target.store, parent.Root(), StoredPath(target.store->Current(), target.path),
                      target.wantWrite);
    return ERROR_SUCCESS;
}

long RegOpenKeyEx(const RegParent& parent, RegName subKey, RegKey& result, uint32_t access) {
    KeyTarget target;
    if (const long rc = PrepareKey(parent, subKey, access, result, target); rc != ERROR_SUCCESS) {
        return rc;
    }

    std::lock_guard guard(target.store->Mutex());
    RegNode& current = target.store->Current();
    if (!ResolvePath(current, target.path)) {
        // Existence is settled before access: a missing key is reported as missing even when the
        // store is read-only.
        return ResolvePath(current, target.base) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    if (target.wantWrite && !target.store->CanWrite()) {
        return ERROR_ACCESS_DENIED;
    }
    RegKeyAccess::Set(result, target.store, parent.Root(), StoredPath(current, target.path),
                      target.wantWrite);
    return ERROR_SUCCESS;
}

long RegCloseKey(RegKey& key) {
    if (!key.IsOpen()) {
        return ERROR_INVALID_HANDLE;
    }
    key.Close();
    return ERROR_SUCCESS;
}

// Looks up and copies under one lock, so type, size and bytes belong to the same state of the
// value.
long RegQueryValueEx(const RegKey& key, RegName valueName, uint32_t* type, uint8_t* data, uint32_t* size) {
    return WithKeyNode(key, [&](RegNode& node) -> long {
        const RegValueData* value = node.FindValue(valueName.Text());
        if (!value) {
            return ERROR_FILE_NOT_FOUND;
        }
        return CopyOut(*value, type, data, size);
    });
}

long RegSetValueEx(const RegKey& key, RegName valueName, uint32_t type, const uint8_t* data, uint32_t size) {
    RegStore* store = RegKeyAccess::Store(key);
    if (!store) {
        return ERROR_INVALID_HANDLE;
    }
    if (!key.CanWrite()) {
        return ERROR_ACCESS_DENIED;
    }
    // Null data is accepted only with size 0, which stores an empty value.
    if ((!data && size != 0) || !detail::IsValidRegName(valueName.Text())) {
        return ERROR_INVALID_PARAMETER;
    }
    // The input is copied before the lock is taken, which keeps the time under the lock short.
    std::vector<uint8_t> bytes(data, data + size);
    std::lock_guard guard(store->Mutex());
    return store->Modify([&](RegNode& root, bool& changed) -> long {
        RegNode* node = ResolvePath(root, key.Path());
        if (!node) {
            return ERROR_KEY_DELETED;
        }
        // SetValue reports false when nothing changed, so setting a value to what it already holds
        // does not count as a change.
        changed = node->SetValue(valueName.Text(), type, std::move(bytes));
        return ERROR_SUCCESS;
    });
}

long RegDeleteValue(const RegKey& key, RegName valueName) {
    RegStore* store = RegKeyAccess::Store(key);
    if (!store) {
        return ERROR_INVALID_HANDLE;
    }
    if (!key.CanWrite()) {
        return ERROR_ACCESS_DENIED;
    }
    std::lock_guard guard(store->Mutex());
    RegNode* node = ResolvePath(store->Current(), key.Path());
    if (!node) {
        return ERROR_KEY_DELETED;
    }
    // Answers for a missing value without entering Modify; the callback repeats the test on the
    // tree it is given.
    if (!node->FindValue(valueName.Text())) {
        return ERROR_FILE_NOT_FOUND;
    }
    return store->Modify([&](RegNode& root, bool& changed) -> long {
        RegNode* fresh = ResolvePath(root, key.Path());
        if (!fresh) {
            return ERROR_KEY_DELETED;
        }
        if (!fresh->RemoveValue(valueName.Text())) {
            return ERROR_FILE_NOT_FOUND;
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

long RegDeleteKey(const RegParent& parent, RegName subKey) {
    std::shared_ptr<RegStore> store;
    std::string base;
    if (const long rc = ParentStore(parent, store, base); rc != ERROR_SUCCESS) {
        return rc;
    }
    // With an open key as parent and an empty sub-key, the path is the key's own, so the key
    // itself is deleted. Only an empty combined path means the root.
    const std::string path = JoinPath(base, subKey.Text());
    if (detail::SplitKeyPath(path).empty()) {
        return ERROR_ACCESS_DENIED; // a root cannot be deleted
    }
    std::lock_guard guard(store->Mutex());
    RegNode* node = ResolvePath(store->Current(), path);
    if (!node) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (!node->children.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    return store->Modify([&](RegNode& root, bool& changed) -> long {
        std::string_view last;
        RegNode* owner = ResolveParent(root, path, last);
        RegNode* target = owner ? owner->FindChild(last) : nullptr;
        if (!target) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Tested again inside the change, because RemoveChild would take any sub-keys along with
        // the node.
        if (!target->children.empty()) {
            return ERROR_ACCESS_DENIED;
        }
        owner->RemoveChild(last);
        changed = true;
        return ERROR_SUCCESS;
    });
}

long RegDeleteTree(const RegParent& parent, RegName subKey) {
    std::shared_ptr<RegStore> store;
    std::string base;
    if (const long rc = ParentStore(parent, store, base); rc != ERROR_SUCCESS) {
        return rc;
    }
    std::lock_guard guard(store->Mutex());
    if (detail::SplitKeyPath(subKey.Text()).empty()) {
        if (!ResolvePath(store->Current(), base)) {
            return ERROR_KEY_DELETED;
        }
        return store->Modify([&](RegNode& root, bool& changed) -> long {
            RegNode* node = ResolvePath(root, base);
            if (!node) {
                return ERROR_KEY_DELETED;
            }
            // Must be worked out before the clearing; emptying a key that is already empty reports
            // no change.
            changed = !node->values.empty() || !node->children.empty();
            node->values.clear();
            node->children.clear();
            return ERROR_SUCCESS;
        });
    }
    const std::string path = JoinPath(base, subKey.Text());
    if (!ResolvePath(store->Current(), path)) {
        return ERROR_FILE_NOT_FOUND;
    }
    return DeleteSubtree(*store, path);
}

long RegEnumKeyEx(const RegKey& key, uint32_t index, std::string& name) {
    return WithKeyNode(key, [&](RegNode& node) -> long {
        // The index counts positions in the sorted list at the time of the call. Adding or
        // deleting a sub-key between calls shifts those after it, so a loop that changes keys
        // while counting up can skip or repeat names.
        if (index >= node.children.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        name = node.children[index]->name;
        return ERROR_SUCCESS;
    });
}

long RegEnumValue(const RegKey& key, uint32_t index, std::string& name, uint32_t* type, uint8_t* data,
                  uint32_t* size) {
    return WithKeyNode(key, [&](RegNode& node) -> long {
        if (index >= node.values.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        const RegValueData& value = node.values[index];
        // The name is set before the data is copied, so it is valid even when the result is
        // ERROR_MORE_DATA.
        name = value.name;
        return CopyOut(value, type, data, size);
    });
}

long RegQueryInfoKey(const RegKey& key, uint32_t* subKeyCount, uint32_t* valueCount,
                     uint32_t* maxSubKeyNameLen, uint32_t* maxValueNameLen, uint32_t* maxValueLen) {
    // All figures come from one pass under the lock and so agree with each other. Name lengths
    // exclude a terminator, data lengths count the stored bytes, and an empty key yields zeros.
    return WithKeyNode(key, [&](const RegNode& node) -> long {
        size_t longestKey = 0;
        size_t longestName = 0;
        size_t longestData = 0;
        for (const auto& child : node.children) {
            longestKey = std::max(longestKey, child->name.size());
        }
        for (const auto& value : node.values) {
            longestName = std::max(longestName, value.name.size());
            longestData = std::max(longestData, value.data.size());
        }
        if (subKeyCount) {
            *subKeyCount = static_cast<uint32_t>(node.children.size());
        }
        if (valueCount) {
            *valueCount = static_cast<uint32_t>(node.values.size());
        }
        if (maxSubKeyNameLen) {
            *maxSubKeyNameLen = static_cast<uint32_t>(longestKey);
        }
        if (maxValueNameLen) {
            *maxValueNameLen = static_cast<uint32_t>(longestName);
        }
        if (maxValueLen) {
            *maxValueLen = static_cast<uint32_t>(longestData);
        }
        return ERROR_SUCCESS;
    });
}

long RegMoveTree(RegRoot srcRoot, RegName srcPath, RegRoot dstRoot, RegName dstPath) {
    if (detail::SplitKeyPath(srcPath.Text()).empty() || !detail::IsValidKeyPath(dstPath.Text())) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto source = detail::StoreForRoot(srcRoot);
    const auto target = detail::StoreForRoot(dstRoot);
    const std::string from = JoinPath("", srcPath.Text());
    const std::string to = JoinPath("", dstPath.Text());

    // StoreForRoot returns the same object for the same file path, so comparing the pointers tells
    // whether both ends lie in one tree.
    if (source == target) {
        // Neither path may contain the other. Moving "A" to "A\B" would delete the copy along with
        // the source, and moving "A\B" to "A" could merge a sub-key named B into the very node
        // that is then removed. The same path on both sides is refused too.
        if (IsWithin(from, to) || IsWithin(to, from)) {
            return ERROR_INVALID_PARAMETER;
        }
        std::lock_guard guard(source->Mutex());
        return source->Modify([&](RegNode& root, bool& changed) -> long {
            std::string_view last;
            RegNode* owner = ResolveParent(root, from, last);
            RegNode* node = owner ? owner->FindChild(last) : nullptr;
            if (!node) {
                return ERROR_FILE_NOT_FOUND;
            }
            // Merging from a detached copy keeps the source's data independent of the insertions
            // AddPath makes.
            auto copy = node->Clone();
            AddPath(root, to).MergeFrom(*copy);
            // AddPath may insert siblings beside the source, but nodes are held by pointer, so
            // owner stays valid, and removal goes by name rather than by position.
            owner->RemoveChild(last);
            changed = true;
            return ERROR_SUCCESS;
        });
    }

    // Two files: copy under the target's lock, then delete under the source's,
    // never holding both.
    std::unique_ptr<RegNode> copy;
    {
        std::lock_guard guard(source->Mutex());
        RegNode* node = ResolvePath(source->Current(), from);
        if (!node) {
            return ERROR_FILE_NOT_FOUND;
        }
        copy = node->Clone();
    }
    {
        std::lock_guard guard(target->Mutex());
        const long rc = target->Modify([&](RegNode& root, bool& changed) -> long {
            AddPath(root, to).MergeFrom(*copy);
            changed = true;
            return ERROR_SUCCESS;
        });
        // Returning here leaves the source untouched, which is why the copy has to come before the
        // deletion.
        if (rc != ERROR_SUCCESS) {
            return rc;
        }
    }
    std::lock_guard guard(source->Mutex());
    // The source is looked up afresh, as its lock was released in between. A failure is returned
    // with the copy already in place at the target.
    return DeleteSubtree(*source, from);
}

long RegRepairKeyAccess(RegRoot, RegName) {
    return ERROR_SUCCESS;
}

std::string RegistryStorePath(RegRoot root) {
    const std::string file = std::string(RootName(root)) + ".reg";
    const char* redirected = std::getenv("KX_REGISTRY_DIR");
    // An empty variable counts as unset.
    if (redirected && *redirected) {
        return PathJoin(redirected, file);
    }
    if (root == RegRoot::LocalMachine) {
        return PathJoin("/etc/kx/registry", file);
    }
    return PathJoin(PathJoin(UserConfigFolder(), "registry"), file);
}

void RegistryResetForTests() {
    auto& table = Stores();
    std::lock_guard guard(table.mutex);
    // Open keys keep their old store alive through their shared pointers, so a key opened
    // afterwards works on a separate store for the same file.
    table.stores.clear();
}

} // namespace plat
