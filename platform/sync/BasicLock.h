#pragma once

namespace plat {

// The lock calls every lock class here offers, in the product's spelling and in the
// standard one (so std::lock_guard and std::unique_lock work); StdMutex does the locking.
template <typename StdMutex> class BasicLock {
public:
    BasicLock() = default;
    BasicLock(const BasicLock&) = delete;
    BasicLock& operator=(const BasicLock&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

protected:
    StdMutex m_mutex;
};

} // namespace plat
