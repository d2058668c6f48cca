#pragma once

#include "platform/com/Unknown.h"

#include <cstdint>

// Identifiers of the task wizard control (libTASKOWIZ.so in the program folder).
namespace taskowiz {

inline constexpr plat::com::CLSID CLSID_TaskoWiz{0x3B19A6263FDC11D6, 0xBF62000347BF9DDE};
inline constexpr plat::com::IID DIID_DTaskoWiz{0x3B19A6243FDC11D6, 0xBF62000347BF9DDE};
// The event interface: the point is found under this id and under IDispatch's.
inline constexpr plat::com::IID DIID_DTaskoWizEvents{0x3B19A6253FDC11D6, 0xBF62000347BF9DDE};

inline constexpr const char* kProgId = "TASKOWIZ.TaskoWizCtrl";
inline constexpr const char* kVersionedProgId = "TASKOWIZ.TaskoWizCtrl.1";

// Properties and methods.
inline constexpr int32_t DISPID_USERNAME = 1;
inline constexpr int32_t DISPID_NUMCAMERAS = 2;
inline constexpr int32_t DISPID_REGISTRYKEY = 3;
inline constexpr int32_t DISPID_APPPATH = 4;
inline constexpr int32_t DISPID_SHOWWIZARD = 5;
inline constexpr int32_t DISPID_ADDRECORDING = 6;
inline constexpr int32_t DISPID_REMOVERECORDINGS = 7;
inline constexpr int32_t DISPID_GETPARAM = 8;
inline constexpr int32_t DISPID_SETCAMERAINFO = 9;
inline constexpr int32_t DISPID_UPDATEPROGRESS = 10;
inline constexpr int32_t DISPID_UPDATETIMELEFT = 11;
inline constexpr int32_t DISPID_SETPARENTAPP = 12;
inline constexpr int32_t DISPID_ADDARCHIVE = 13;
inline constexpr int32_t DISPID_ADDRECORDINGINFO = 14;

// Events.
inline constexpr int32_t EVENT_PLAYRECORDING = 1;
inline constexpr int32_t EVENT_KILLCREATEARCHIVE = 2;
inline constexpr int32_t EVENT_CREATEKXARCHIVE = 3;
inline constexpr int32_t EVENT_CREATEAVI = 4;
inline constexpr int32_t EVENT_COMPLETED = 5;
inline constexpr int32_t EVENT_PLAYARCHIVE = 6;

// Messages from the control to its running wizard.
inline constexpr uint32_t WM_WIZARD_PROGRESS = 0x54D;
inline constexpr uint32_t WM_WIZARD_TIMELEFT = 0x54E;

} // namespace taskowiz
