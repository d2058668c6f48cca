#pragma once

#include "platform/sync/Waitable.h"

#include <memory>
#include <string>
#include <string_view>

namespace plat {

namespace detail {
class MutexCore;
}

// A re-entrant mutex with an owner thread, waitable with a time-out and together
// with other objects. Objects with the same name share one mutex through a
// process-wide table (names are case-sensitive; an empty name gives a private
// mutex). When the owner thread ends without releasing it, the next thread that
// gets it is told so by WAIT_ABANDONED_0 (and owns it).
// This table is per process only: it does not see other instances of the program.
class NamedMutex : public Waitable {
public:
    // initiallyOwned makes the calling thread the owner, unless a mutex of that
    // name already existed (then the flag is ignored, as on the original platform).
    explicit NamedMutex(std::string_view name = {}, bool initiallyOwned = false);
    ~NamedMutex() override;

    // Releases one level of ownership; false when the caller does not own it.
    bool Release();

    const std::string& Name() const { return m_name; }
    bool AlreadyExisted() const { return m_alreadyExisted; }
    // True when the calling thread owns it.
    bool IsOwnedByCurrentThread() const;

    // For std::lock_guard / std::unique_lock (an abandoned mutex counts as taken).
    void lock() { Wait(INFINITE); }
    bool try_lock();
    void unlock() { Release(); }

    detail::SyncCore& Core() const override;

private:
    std::string m_name;
    bool m_alreadyExisted = false;
    std::shared_ptr<detail::MutexCore> m_core;
};

} // namespace plat
