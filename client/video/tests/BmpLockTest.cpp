#include "client/video/BmpLock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kShortWaitMs = 50;

// A log file of the test's own, so that parallel test programs never mix lines.
class PrivateLog {
public:
    PrivateLog()
        : m_log(("BmpLockTest_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log")
                    .c_str(),
                5 * 1024 * 1024) {}
    ~PrivateLog() { std::remove(m_log.GetPath().c_str()); }

    CLogFile* get() { return &m_log; }

    std::vector<std::string> Lines() const {
        std::ifstream in(m_log.GetPath());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    CLogFile m_log;
};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Holds a lock on a thread of its own until released.
class OtherHolder {
public:
    OtherHolder(CBmpLock& lock, const char* name) {
        std::promise<bool> locked;
        auto lockedResult = locked.get_future();
        m_thread = std::thread([&lock, name, &locked, this] {
            locked.set_value(lock.Lock(name));
            m_release.get_future().wait();
            lock.Unlock();
        });
        m_locked = lockedResult.get();
    }
    ~OtherHolder() {
        m_release.set_value();
        m_thread.join();
    }
    bool Locked() const { return m_locked; }

private:
    std::promise<void> m_release;
    std::thread m_thread;
    bool m_locked = false;
};

} // namespace

// Catches a lock that deadlocks its own holder or loses track of nesting: one
// Unlock of a double lock keeps the mutex, clears the holder, and a waiter
// that times out then names "UNKNOWN" as the holder.
TEST(BmpLockTest, ReentrantLockAndInnerUnlock) {
    PrivateLog log;
    CBmpLock lock("BmpLock", kShortWaitMs, log.get());
    ASSERT_TRUE(lock.Lock("CVWnd::Reset"));
    ASSERT_TRUE(lock.Lock("CKXCommRemote::OnReceiveFrame1"));
    EXPECT_EQ(lock.GetHolder(), "CKXCommRemote::OnReceiveFrame1");
    lock.Unlock();
    EXPECT_EQ(lock.GetHolder(), "");

    auto waiter = std::async(std::launch::async, [&] { return lock.Lock("CRecorder::RecordFrame"); });
    EXPECT_FALSE(waiter.get());
    lock.Unlock();

    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(
        lines[0], "Failed to acquire BmpLock lock for CRecorder::RecordFrame because UNKNOWN holding lock"))
        << lines[0];

    // Fully released: another thread gets it at once.
    auto later = std::async(std::launch::async, [&] {
        const bool ok = lock.Lock("CFullSmallWnd::DrawFrame( 1 )");
        if (ok) {
            lock.Unlock();
        }
        return ok;
    });
    EXPECT_TRUE(later.get());
}

// Catches a time-out that succeeds, writes no line or several, names the wrong
// parties, or changes the holder.
TEST(BmpLockTest, TimeOutWritesOneLineAndKeepsHolder) {
    PrivateLog log;
    CBmpLock lock("PlayBmpLock", kShortWaitMs, log.get());
    OtherHolder holder(lock, "CPlayer::PlayBloc()");
    ASSERT_TRUE(holder.Locked());

    EXPECT_FALSE(lock.Lock("CRemoteWnd::DrawFrame"));
    EXPECT_EQ(lock.GetHolder(), "CPlayer::PlayBloc()");
    EXPECT_FALSE(lock.Lock(""));

    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(EndsWith(lines[0], "Failed to acquire PlayBmpLock lock for CRemoteWnd::DrawFrame because "
                                   "CPlayer::PlayBloc() holding lock"))
        << lines[0];
    EXPECT_TRUE(EndsWith(
        lines[1], "Failed to acquire PlayBmpLock lock for UNKNOWN because CPlayer::PlayBloc() holding lock"))
        << lines[1];
}

// Catches a holder name written past its 255 characters.
TEST(BmpLockTest, HolderIsCutTo255Characters) {
    PrivateLog log;
    CBmpLock lock("BmpLock", kShortWaitMs, log.get());
    const std::string longName(400, 'n');
    ASSERT_TRUE(lock.Lock(longName.c_str()));
    EXPECT_EQ(lock.GetHolder(), std::string(255, 'n'));
    lock.Unlock();
}

// Catches mutex names that collide: two locks of the same name made in the
// same millisecond still differ, by the object's identity.
TEST(BmpLockTest, MutexNamesAreDistinct) {
    CBmpLock first("BmpLock");
    CBmpLock second("BmpLock");
    EXPECT_NE(first.GetMutexName(), second.GetMutexName());
    EXPECT_EQ(first.GetMutexName().rfind("BmpLockMutex_", 0), 0u) << first.GetMutexName();
}
