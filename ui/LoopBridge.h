#pragma once

#include "platform/messages/MessageLoop.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <memory>

namespace ui {

// The user-interface thread runs the Qt event loop; this object lets that loop
// drive the thread's plat message loop too, so windows, workers and tests share
// one model of "the thread that owns a window". Create it on the user-interface
// thread after the QApplication and keep it alive as long as windows exist.
//
// Work queued from another thread wakes the Qt loop through an event counter
// (a file descriptor the Qt loop watches), so nothing the waking thread makes
// is handed to the user-interface thread through Qt's own queue.
//
// When the plat loop quits (WM_QUIT posted to this thread), the Qt event loop is
// ended with the same exit code. While it exists, plat::Thread joins on this
// thread serve what workers send to it (and wait for) as they wait; posted
// messages and timers wait until the join is over, so no handler runs in the
// middle of the operation that joins.
class LoopBridge : public QObject {
public:
    LoopBridge();
    ~LoopBridge() override;

    plat::MessageLoop& Loop() { return m_loop; }

private:
    void Schedule();
    void Pump();

    plat::MessageLoop m_loop;
    QTimer m_timerWake;
    int m_wakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_wakeNotifier;
    std::atomic<bool> m_pumpQueued{false};
};

} // namespace ui
