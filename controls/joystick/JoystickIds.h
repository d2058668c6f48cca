#pragma once

#include "platform/com/Unknown.h"

#include <cstdint>

// Identifiers and result codes of the joystick control (libTamblexJoystickControl).
namespace tamblex {

inline constexpr plat::com::CLSID CLSID_Joystick{0x54616d626c65784a, 0x4a6f790000000001};
inline constexpr plat::com::IID IID_IJoystick{0x54616d626c65784a, 0x4a6f790000000002};
// The event interface: the point is found under this id and under IDispatch's.
inline constexpr plat::com::IID DIID_IJoystickEvents{0x54616d626c65784a, 0x4a6f790000000003};

inline constexpr const char* kProgId = "TamblexJoystickControl.Joystick";
inline constexpr const char* kVersionedProgId = "TamblexJoystickControl.Joystick.1";

// Member ids.
inline constexpr int32_t DISPID_UPDATEINTERVAL = 1;
inline constexpr int32_t DISPID_ENABLED = -514;
inline constexpr int32_t DISPID_DEVICETYPE = 2;
inline constexpr int32_t DISPID_INSTANCENAME = 3;
inline constexpr int32_t DISPID_PRODUCTNAME = 4;
inline constexpr int32_t DISPID_ACQUIRED = 5;
inline constexpr int32_t DISPID_OBJECTCOUNT = 6;

// Event ids.
inline constexpr int32_t DISPID_ONAXISCHANGED = 1;
inline constexpr int32_t DISPID_ONBUTTONPRESSED = 2;
inline constexpr int32_t DISPID_ONBUTTONRELEASED = 3;
inline constexpr int32_t DISPID_ONROTATIONAXISCHANGED = 4;
inline constexpr int32_t DISPID_ONSLIDERCHANGED = 5;
inline constexpr int32_t DISPID_ONPOINTOFVIEWCHANGED = 6;

// The control's own failures.
inline constexpr HRESULT E_JOYSTICK_NOCONTAINERWINDOW = static_cast<HRESULT>(0x80000001);
inline constexpr HRESULT E_JOYSTICK_NODEVICE = static_cast<HRESULT>(0x80000002);
inline constexpr HRESULT E_JOYSTICK_NOTOPEN = static_cast<HRESULT>(0x80000003);

inline constexpr int32_t kDefaultUpdateInterval = 30;
inline constexpr int32_t kMaxUpdateInterval = 1000;
// The control's window is always this many pixels square.
inline constexpr int kControlSize = 34;

} // namespace tamblex
