#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

#include <cstdint>

// Identifiers of the PTZ keypad control (libKXPTZRemote).
namespace kxptz {

inline constexpr plat::com::CLSID CLSID_PTZRemote{0x4b5850545a52656d, 0x6f74650000000001};
inline constexpr plat::com::IID IID_PTZRemote{0x4b5850545a52656d, 0x6f74650000000002};
// The event interface: the point is found under this id and under IDispatch's.
inline constexpr plat::com::IID DIID_PTZRemoteEvents{0x4b5850545a52656d, 0x6f74650000000003};

inline constexpr const char* kProgId = "KXPTZRemote.PTZRemote";
inline constexpr const char* kVersionedProgId = "KXPTZRemote.PTZRemote.1";

// Methods.
inline constexpr plat::com::DISPID DISPID_SETREALTIMECONTROLMODE = 0x60030000;
inline constexpr plat::com::DISPID DISPID_SHOWCONTROL = 0x60030001;
inline constexpr plat::com::DISPID DISPID_NEWCOMMAND = 0x60030002;

// Event: SendCommand(Cmd, ID, Data).
inline constexpr plat::com::DISPID DISPID_SENDCOMMAND = 1;

} // namespace kxptz
