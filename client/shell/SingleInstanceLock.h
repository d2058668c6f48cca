#pragma once

#include <string>

// A lock that one process of the user holds at a time: an exclusive flock on a
// file in the user's runtime folder. The system drops it when the holder ends,
// however it ends.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another holder has it (or the file cannot be opened).
    bool Acquire(const std::string& name);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // The file behind a lock name: $XDG_RUNTIME_DIR/<name>.lock, or a folder of
    // the user's own under the temporary folder when there is no runtime folder.
    static std::string LockFilePath(const std::string& name);

private:
    int m_fd = -1;
};
