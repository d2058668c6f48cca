#pragma once

// What the benches that run host sessions share: the main window the sessions
// report to.

#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/WindowMessages.h"
#include "platform/messages/MessageTarget.h"

namespace benchsupport {

// The main window the sessions report to: it frees the status texts it is
// sent and notes the first connection.
class BenchMainWindow : public plat::MessageTarget {
public:
    BenchMainWindow() { hostcomm::SetMainWndTarget(GetTargetId()); }
    ~BenchMainWindow() override { hostcomm::SetMainWndTarget(plat::kNoTarget); }
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM) override {
        if (message == WTM_STATUSTEXT) {
            delete[] reinterpret_cast<char*>(wParam);
        }
        ready = ready || message == WTM_CONNECT;
        return 0;
    }
    bool ready = false;
};

} // namespace benchsupport
