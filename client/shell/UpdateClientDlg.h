#pragma once

#include "platform/messages/Message.h"

// The software-update dialog as the frame sees it: while its update client
// runs, every message of the frame goes to it.
class IUpdateClientDlg {
public:
    virtual ~IUpdateClientDlg() = default;
    virtual bool IsClientRunning() const = 0;
    virtual void OnClientNotify(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) = 0;
    // Destroys the dialog's window (at program end).
    virtual void DestroyWindow() = 0;
};
