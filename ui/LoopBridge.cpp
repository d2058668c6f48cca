#include "ui/LoopBridge.h"

#include "platform/messages/WaitPumping.h"
#include "platform/sync/Thread.h"
#include "platform/sync/WaitResult.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace ui {

LoopBridge::LoopBridge()
{
    m_timerWake.setSingleShot(true);
    connect(&m_timerWake, &QTimer::timeout, this, [this] { Pump(); });
    // Called from any thread; the queued call lands on this object's thread.
    m_loop.SetWakeupHandler([this] { Schedule(); });
    // A join on this thread keeps serving what workers send to it, so a worker
    // that sends to a window while it ends cannot deadlock the join.
    plat::SetJoinWait(&plat::WaitPumping);
    Schedule();
}

LoopBridge::~LoopBridge()
{
    plat::SetJoinWait(nullptr);
    m_loop.SetWakeupHandler({});
}

void LoopBridge::Schedule()
{
    if (m_pumpQueued.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(this, [this] { Pump(); }, Qt::QueuedConnection);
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
