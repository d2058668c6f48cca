#pragma once

#include "platform/messages/Message.h"

// Window messages the host connection posts to the main window.
inline constexpr plat::UINT WTM_DISCONNECT =
    0x500; // wParam transport kind (0 TCP, 1 modem) or 0; lParam the client
inline constexpr plat::UINT WTM_UPDATESTATE = 0x501;        // line-state bits of a client
inline constexpr plat::UINT WTM_CONNECT = 0x517;            // lParam the session: ready
inline constexpr plat::UINT WTM_STATUSTEXT = 0x518;         // wParam a text the receiver frees
inline constexpr plat::UINT WTM_CONNECTFAILED = 0x519;      // lParam the client
inline constexpr plat::UINT WTM_TUNNELREADY = 0x51A;        // wParam the tunnel socket, lParam the client
inline constexpr plat::UINT WTM_CONNECTCHECKFAILED = 0x526; // wParam the host name text
inline constexpr plat::UINT WTM_HOSTONLINE = 0x540;         // lParam the session (host check)
inline constexpr plat::UINT WTM_HOSTREJECTED = 0x541;       // lParam the session (host check)
inline constexpr plat::UINT WTM_NOSESSIONS = 0x550;
inline constexpr plat::UINT WTM_REFRESHVIEWS = 0x55E;       // wParam a camera window index
inline constexpr plat::UINT WTM_CAMERASETTINGS = 0x583;     // wParam a camera window index: its web page
