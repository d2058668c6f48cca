#include "ui/LoopBridge.h"

#include "platform/messages/WaitPumping.h"
#include "platform/sync/Thread.h"
#include "platform/sync/WaitResult.h"

#include <QCoreApplication>

#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ui {

LoopBridge::LoopBridge()
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        throw std::runtime_error("the user-interface loop cannot make its wake-up counter");
    }
    m_wakeNotifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    connect(m_wakeNotifier.get(), &QSocketNotifier::activated, this, [this] {
        uint64_t count = 0;
        // Nonblocking: a spurious wake-up finds nothing and pumps anyway.
        [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
        Pump();
    });
    m_timerWake.setSingleShot(true);
    connect(&m_timerWake, &QTimer::timeout, this, [this] { Pump(); });
    // Called from any thread.
    m_loop.SetWakeupHandler([this] { Schedule(); });
    // A join on this thread keeps serving what workers send to it, so a worker
    // that sends to a window while it ends cannot deadlock the join.
    plat::SetJoinWait(&plat::WaitPumping);
    Schedule();
}

LoopBridge::~LoopBridge()
{
    plat::SetJoinWait(nullptr);
    // No call of the handler runs after this returns.
    m_loop.SetWakeupHandler({});
    m_wakeNotifier.reset();
    ::close(m_wakeFd);
}

void LoopBridge::Schedule()
{
    if (m_pumpQueued.exchange(true)) {
        return;
    }
    const uint64_t one = 1;
    // The counter only fails when full, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t put = ::write(m_wakeFd, &one, sizeof one);
}

void LoopBridge::Pump()
{
    m_pumpQueued = false;
    m_loop.PumpPending();
    if (m_loop.HasQuit()) {
        QCoreApplication::exit(m_loop.ExitCode());
        return;
    }
    const uint32_t delayMs = m_loop.NextTimerDelayMs();
    if (delayMs == plat::INFINITE) {
        m_timerWake.stop();
    } else {
        m_timerWake.start(static_cast<int>(delayMs));
    }
}

} // namespace ui
