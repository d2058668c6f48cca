#pragma once

#include "platform/registry/RegTree.h"
#include "platform/registry/RegistryTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace plat::detail {

// One root's file and its parsed tree. Every member except Mutex expects the
// caller to hold Mutex().
class RegStore {
public:
    RegStore(std::string filePath, std::string rootName, uint32_t newFileMode);
    ~RegStore();
    RegStore(const RegStore&) = delete;
    RegStore& operator=(const RegStore&) = delete;

    std::mutex& Mutex() { return m_mutex; }

    // The tree as the file holds it now (re-read when another writer replaced it).
    RegNode& Current();
    // Whether this process may change the file (folder and file writable).
    bool CanWrite();
    // Runs change on the newest tree while holding the lock file, and writes the
    // file when change set its flag. The tree is re-read later if the write fails.
    // change must validate before it alters the tree. Without the lock file
    // nothing is changed: ERROR_LOCK_VIOLATION, as a second writer could
    // otherwise replace the file with a tree that lacks our change. A file that
    // is there but cannot be read is not replaced either: ERROR_ACCESS_DENIED.
    long Modify(const std::function<long(RegNode& root, bool& changed)>& change);

private:
    struct Identity {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t mtimeSec = 0;
        int64_t mtimeNsec = 0;
        int64_t ctimeSec = 0;
        int64_t ctimeNsec = 0;
        bool operator==(const Identity&) const = default;
    };

    static Identity IdentityOf(const struct stat& s);
    void Refresh();
    bool LockForWrite();
    void Unlock();
    void RemoveStaleTemporaries();
    void HoldFile(int fd);

    std::mutex m_mutex;
    std::string m_path;
    std::string m_folder;
    std::string m_rootName;
    uint32_t m_newFileMode;
    std::unique_ptr<RegNode> m_root;
    Identity m_identity;
    bool m_loaded = false;
    bool m_cleaned = false;
    int m_lockFd = -1;
    pid_t m_lockPid = 0;
    int m_heldFd = -1; // the file version the tree was read from
};

// The store of a root (one per file path, shared by every key of it).
std::shared_ptr<RegStore> StoreForRoot(RegRoot root);

} // namespace plat::detail
